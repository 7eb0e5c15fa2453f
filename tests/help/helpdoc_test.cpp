// The document model of the program's Help.hlp, as the build wrote it, and the raw fields
// that viewers depend on.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "help/btree.h"
#include "help/format.h"
#include "help/hash.h"
#include "help/hfs.h"
#include "help/reader.h"
#include "tests/help/helpfile.h"
#include "toolkit/ansi.h"

namespace {

using winhelp::Document;

const winhelp::Bytes& File() { return testhelp::OurHelpFile(); }

const Document& Doc() {
  static const Document doc = winhelp::ReadHelpFile(File());
  return doc;
}

std::string Text(const winhelp::Paragraph& p) {
  std::string s;
  for (const auto& r : p.runs) s += r.text;
  return s;
}

TEST(HelpDocument, Settings) {
  const Document& d = Doc();
  EXPECT_EQ(d.title, "");
  EXPECT_EQ(d.lcid, 0x0405);
  EXPECT_EQ(d.charset, 238);
  EXPECT_EQ(winhelp::CodePage(d.charset), 1250);
  EXPECT_EQ(d.contentsFile, ".\\Help.cnt");
  EXPECT_EQ(d.contentsTopic, 0);
  ASSERT_EQ(d.windows.size(), 1u);
  const winhelp::Window& w = d.windows[0];
  EXPECT_EQ(w.name, "main");
  EXPECT_EQ(w.type, "main");
  EXPECT_EQ(w.x, 0);
  EXPECT_EQ(w.y, 0);
  EXPECT_EQ(w.width, 600);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.scroll, (winhelp::Color{255, 255, 255}));
  EXPECT_EQ(w.nonScroll, (winhelp::Color{255, 255, 255}));
}

TEST(HelpDocument, TopicsTitlesNumbersAndBodies) {
  const Document& d = Doc();
  struct Want {
    const char* title;
    int number;
    const char* body;
  } want[] = {
      {"Obsah", 1001, nullptr},
      {"Nastavení portu", 1002,
       "Pro správné nastavení portu je důležité mít povolenou komunikaci s RS232 ve WinXP. "
       "Nastavení se projeví až "
       "po restartu programu. Pokud tomu tak není, pak jsou zřejmě špatně nainstalované ovladače "
       "pro FTDI."},
      {"Posílání dat", 1003,
       "Pro správné posílání dat je nutno vybrat příslušný mód a kliknout na tlačítko \"Poslat "
       "data do OBD\"."},
      {"Vyčítání dat", 1004,
       "Obdobně jako pro posílání dat. Nutno využít tlačítka \"Vyčíst data z OBD\"."},
      {"Převodní tabulka závad automobilu", 1005,
       "Aby bylo možné identifikovat závadu vozu, musí být načtena tabulka závad, resp. musí "
       "obsahovat příslušný "
       "kód závady pro adekvátní identifikaci."},
      {"Ukládání do souboru", 1006,
       "Ukládání do souboru je realizováno za pomocí stejnojmeného tlačítka. Ukládá se do "
       "textového souboru se "
       "jménem \"save.txt\" v adresáři, kde je nainstalovaný program."},
      {"Načítání ze souboru", 1007,
       "Analogické jako ukládání do souboru. Název souboru, kam se data načítají se jmenuje "
       "\"load.txt\"."},
      {"Zjištění závady/hledání chyby", 1008,
       "Zjištění závady proběhne úspěšně za předpokladu, byla-li definována v editovatelném "
       "souboru závad "
       "\"ConvertTable.txt\"."},
  };
  ASSERT_EQ(d.topics.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    const winhelp::Topic& t = d.topics[i];
    EXPECT_EQ(t.title, ansi::FromUtf8(want[i].title)) << i;
    EXPECT_EQ(t.contextNumbers, std::vector<int32_t>{want[i].number}) << i;
    EXPECT_EQ(d.TopicByNumber(want[i].number), static_cast<int>(i));
    if (!want[i].body) continue;
    ASSERT_EQ(t.paragraphs.size(), 1u) << i;
    EXPECT_FALSE(t.paragraphs[0].nonScrolling);
    EXPECT_EQ(Text(t.paragraphs[0]), ansi::FromUtf8(want[i].body)) << i;
    EXPECT_EQ(d.fonts[t.paragraphs[0].runs[0].font].face, "Arial CE");
  }
}

TEST(HelpDocument, ContentsTopicLayoutAndLinks) {
  const Document& d = Doc();
  const winhelp::Topic& t = d.topics[0];
  ASSERT_EQ(t.paragraphs.size(), 12u);
  for (const auto& p : t.paragraphs) EXPECT_EQ(p.align, winhelp::Align::Center);
  for (int empty : {0, 2, 4}) EXPECT_EQ(Text(t.paragraphs[empty]), "") << empty;
  ASSERT_EQ(t.paragraphs[1].runs.size(), 1u);
  EXPECT_EQ(t.paragraphs[1].runs[0].kind, winhelp::Run::Kind::Picture);
  EXPECT_EQ(Text(t.paragraphs[3]), "OBSAH");

  const winhelp::Font& heading = d.fonts[t.paragraphs[3].runs[0].font];
  EXPECT_EQ(heading.face, "Arial Black");
  EXPECT_EQ(heading.halfPoints, 36);
  EXPECT_TRUE(heading.bold);

  const auto& links = testhelp::kContentsLinks;
  ASSERT_EQ(t.links.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    const winhelp::Paragraph& p = t.paragraphs[5 + i];
    ASSERT_EQ(p.runs.size(), 1u);
    EXPECT_EQ(p.runs[0].text, ansi::FromUtf8(links[i]));
    ASSERT_EQ(p.runs[0].link, i);
    const winhelp::Link& l = t.links[i];
    EXPECT_EQ(l.kind, winhelp::Link::Kind::Jump);
    EXPECT_EQ(l.topic, i + 1) << links[i];
    EXPECT_EQ(d.TopicByHash(l.hash), i + 1);
    const winhelp::Font& f = d.fonts[p.runs[0].font];
    EXPECT_EQ(f.face, "Arial");
    EXPECT_EQ(f.halfPoints, 20);
    EXPECT_FALSE(f.bold);
    EXPECT_EQ(f.color, (winhelp::Color{0, 128, 0}));
  }
  const winhelp::Font& plain = d.fonts[t.paragraphs[0].runs[0].font];
  EXPECT_EQ(plain.face, "Arial");
  EXPECT_EQ(plain.halfPoints, 24);
  EXPECT_EQ(plain.color, (winhelp::Color{0, 0, 0}));
}

TEST(HelpDocument, PictureIsTheCircuitBoard) {
  const Document& d = Doc();
  ASSERT_EQ(d.pictures.size(), 1u);
  const winhelp::Picture& p = d.pictures[d.topics[0].paragraphs[1].runs[0].picture];
  EXPECT_EQ(p.width, 436);
  EXPECT_EQ(p.height, 321);
  EXPECT_EQ(p.bitCount, 24);
  EXPECT_EQ(p.rgb.size(), 436u * 321 * 3);
}

TEST(HelpDocument, IndexInItsOrder) {
  const Document& d = Doc();
  struct Want {
    const char* keyword;
    std::vector<int> topics;
  } want[] = {
      {"hledání chyby", {7}},       {"Načítání ze souboru", {6}},
      {"Nastavení portu", {1}},     {"port", {1}},
      {"Posílání dat", {2}},        {"Převodní tabulka závad automobilu", {4}},
      {"soubor", {5, 6}},           {"tabulka závad", {4}},
      {"Ukládání do souboru", {5}}, {"Vyčítání dat", {3}},
      {"Zjištění závady", {7}},
  };
  ASSERT_EQ(d.keywords.size(), 11u);
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(d.keywords[i].text, ansi::FromUtf8(want[i].keyword));
    EXPECT_EQ(d.keywords[i].topics, want[i].topics) << want[i].keyword;
  }
}

TEST(HelpDocument, RawFieldsThatViewersCheck) {
  const winhelp::Hfs hfs(File());
  // Directory in plain byte order: "|bm0" after "|TTLBTREE".
  std::vector<std::string> order;
  winhelp::Reader header(File(), "header");
  header.U32();
  const uint32_t dir = header.U32();
  winhelp::ReadBTree(winhelp::ByteView(File()).subspan(dir + 9), "directory",
                     [&](winhelp::Reader& r) {
                       order.push_back(r.CString(64));
                       r.U32();
                     });
  const std::vector<std::string> want = {"|CONTEXT", "|CTXOMAP", "|FONT",  "|KWBTREE",  "|KWDATA",
                                         "|KWMAP",   "|SYSTEM",  "|TOPIC", "|TTLBTREE", "|bm0"};
  EXPECT_EQ(order, want);

  using namespace winhelp;  // the format's numbers
  Reader sys(hfs.File("|SYSTEM"), "|SYSTEM");
  EXPECT_EQ(sys.U16(), kSystemMagic);
  EXPECT_EQ(sys.U16(), kMinorWinHelp4);
  sys.U16();
  sys.U32();
  EXPECT_EQ(sys.U16(), kFlagsLz77);
  std::map<int, std::vector<Bytes>> records;
  while (!sys.AtEnd()) {
    const uint16_t type = sys.U16();
    auto data = sys.Take(sys.U16());
    records[type].emplace_back(data.begin(), data.end());
  }
  ASSERT_EQ(records[kSysLcid].size(), 1u);
  ASSERT_EQ(records[kSysLcid][0].size(), 10u);
  EXPECT_EQ(records[kSysLcid][0][8] | records[kSysLcid][0][9] << 8, 0x0405);
  ASSERT_EQ(records[kSysWindow].size(), 1u);
  EXPECT_EQ(records[kSysWindow][0].size(), kWindowRecordSize);
  // The window record: flags (type, name, position, size and both colours given), then the
  // 10-byte type and the 9-byte name, each "main".
  const Bytes& win = records[kSysWindow][0];
  EXPECT_EQ(win[0] | win[1] << 8, kWinType | kWinName | kWinX | kWinY | kWinWidth | kWinHeight |
                                      kWinScrollColour | kWinNonScrollColour);
  const auto type = win.begin() + 2, name = type + kWindowTypeSize;
  EXPECT_EQ(Bytes(type, name), (Bytes{'m', 'a', 'i', 'n', 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(name, name + kWindowNameSize), (Bytes{'m', 'a', 'i', 'n', 0, 0, 0, 0, 0}));
  ASSERT_EQ(records[kSysCharset].size(), 1u);
  EXPECT_EQ(records[kSysCharset][0][0], 238);
  EXPECT_EQ(records[kSysTitle][0], Bytes{0});  // no title

  winhelp::Reader map(hfs.File("|KWMAP"), "|KWMAP");
  EXPECT_EQ(map.U16(), 1);  // one leaf page
}

}  // namespace
