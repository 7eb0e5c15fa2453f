// Writer to reader round trips of documents that use what the format offers, the reader's
// refusal of broken files, phrase tables, and files written by another tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "help/hash.h"
#include "help/hfs.h"
#include "help/lz77.h"
#include "help/phrases.h"
#include "help/reader.h"
#include "help/writer.h"

namespace {

using winhelp::Bytes;
using winhelp::Document;
using winhelp::FormatError;
using winhelp::Link;
using winhelp::Paragraph;
using RunT = winhelp::Run;

RunT TextRun(const std::string& text, int font = 0, int link = -1) {
  RunT r;
  r.text = text;
  r.font = font;
  r.link = link;
  return r;
}

Paragraph Para(std::vector<RunT> runs) {
  Paragraph p;
  p.runs = std::move(runs);
  return p;
}

std::string Text(const Paragraph& p) {
  std::string s;
  for (const RunT& r : p.runs) s += r.text;
  return s;
}

// Many topics of varied text, so that the topic data fills several blocks; every topic
// links to the next, and a keyword leads to each.
Document Large(int topics) {
  std::mt19937 rng(11);
  const char* words[] = {"adapter", "port",   "závada",  "OBD", "režim",
                         "data",    "soubor", "tabulka", "kód", "motor"};
  Document d;
  d.lcid = 0x0405;
  d.charset = 238;
  d.fonts.resize(2);
  d.fonts[0].face = "Arial";
  d.fonts[1].face = "Courier New";
  d.fonts[1].halfPoints = 20;
  for (int t = 0; t < topics; ++t) {
    winhelp::Topic topic;
    topic.title = "Topic " + std::to_string(t);
    topic.contexts = {"ctx" + std::to_string(t)};
    topic.contextNumbers = {100 + t};
    for (int p = 0; p < 4; ++p) {
      std::string s;
      for (int w = 0; w < 60; ++w)
        s += std::string(words[rng() % 10]) + std::to_string(rng() % 1000) + ' ';
      topic.paragraphs.push_back(Para({TextRun(s, p % 2)}));
    }
    Link l;
    l.context = "ctx" + std::to_string((t + 1) % topics);
    topic.links.push_back(l);
    topic.paragraphs.push_back(Para({TextRun("next", 0, 0)}));
    d.topics.push_back(std::move(topic));
    d.keywords.push_back({"keyword " + std::to_string(1000 + t), {t}});
  }
  return d;
}

TEST(RoundTrip, LargeDocumentOverManyBlocks) {
  for (bool compress : {true, false}) {
    const Document d = Large(120);
    const Bytes file = winhelp::WriteHelpFile(d, {compress, 0});
    const winhelp::Hfs hfs(file);
    EXPECT_GT(hfs.File("|TOPIC").size(), 10u * 4096) << compress;
    const Document r = winhelp::ReadHelpFile(file);
    ASSERT_EQ(r.topics.size(), d.topics.size());
    for (size_t t = 0; t < d.topics.size(); ++t) {
      EXPECT_EQ(r.topics[t].title, d.topics[t].title);
      EXPECT_EQ(r.topics[t].contextNumbers, d.topics[t].contextNumbers);
      ASSERT_EQ(r.topics[t].paragraphs.size(), d.topics[t].paragraphs.size());
      for (size_t p = 0; p < d.topics[t].paragraphs.size(); ++p) {
        EXPECT_EQ(Text(r.topics[t].paragraphs[p]), Text(d.topics[t].paragraphs[p]));
        EXPECT_EQ(r.topics[t].paragraphs[p].runs[0].font, d.topics[t].paragraphs[p].runs[0].font);
      }
      ASSERT_EQ(r.topics[t].links.size(), 1u);
      EXPECT_EQ(r.topics[t].links[0].topic, static_cast<int>((t + 1) % d.topics.size()));
      EXPECT_EQ(r.topics[t].hashes,
                std::vector<uint32_t>{winhelp::ContextHash(d.topics[t].contexts[0])});
      if (t) {
        EXPECT_GT(r.topics[t].offset, r.topics[t - 1].offset);
      }
    }
    ASSERT_EQ(r.keywords.size(), d.keywords.size());
    for (size_t k = 0; k < d.keywords.size(); ++k) {
      EXPECT_EQ(r.keywords[k].text, d.keywords[k].text);
      EXPECT_EQ(r.keywords[k].topics, d.keywords[k].topics);
    }
  }
}

TEST(RoundTrip, EveryKindOfContent) {
  Document d;
  d.title = "Nápověda";
  d.copyright = "(c) 2009";
  d.contentsFile = "x.cnt";
  d.macros = {"BrowseButtons()"};
  d.fonts.resize(3);
  d.fonts[0].face = "Arial";
  d.fonts[1].face = "Times New Roman";
  d.fonts[1].italic = d.fonts[1].underline = true;
  d.fonts[1].family = 2;
  d.fonts[2].face = "Arial";
  d.fonts[2].strikeOut = d.fonts[2].smallCaps = true;
  d.fonts[2].color = {10, 20, 30};
  winhelp::Window w;
  w.type = "second";
  w.caption = "Druhé";
  w.x = 10;
  w.width = 300;
  w.maximize = true;
  w.scroll = {1, 2, 3};
  d.windows = {w};
  winhelp::Picture pic;
  pic.width = 3;
  pic.height = 2;
  pic.rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  d.pictures = {pic};

  winhelp::Topic a;
  a.title = "First";
  a.contexts = {"first", "alias"};
  a.macros = {"EF(\"notepad\")", "CloseWindow()"};
  Link popup, macro, external;
  popup.kind = Link::Kind::Popup;
  popup.context = "second";
  macro.kind = Link::Kind::Macro;
  macro.macro = "About()";
  external.kind = Link::Kind::ExternalJump;
  external.context = "elsewhere";
  external.file = "other.hlp";
  external.window = "main";
  a.links = {popup, macro, external};
  Paragraph fixed = Para({TextRun("Heading", 1)});
  fixed.nonScrolling = true;
  Paragraph body =
      Para({TextRun("one", 0), TextRun("pop", 0, 0), TextRun(" mac", 2, 1), TextRun("ext", 0, 2)});
  RunT br;
  br.kind = RunT::Kind::LineBreak;
  RunT tab;
  tab.kind = RunT::Kind::Tab;
  RunT picture;
  picture.kind = RunT::Kind::Picture;
  picture.picture = 0;
  picture.place = RunT::Place::Left;
  body.runs.insert(body.runs.end(), {br, TextRun("two"), tab, TextRun("three"), picture});
  body.align = winhelp::Align::Right;
  body.spaceAbove = 12;
  body.leftIndent = -30;
  body.firstLineIndent = 500;
  body.tabStops = {720, 1440};
  a.paragraphs = {body, fixed};  // the writer puts non-scrolling paragraphs first
  winhelp::Topic b;
  b.title = "Second";
  b.contexts = {"second"};
  b.paragraphs = {};  // written as one empty line
  d.topics = {a, b};
  d.contentsTopic = 1;

  const Document r = winhelp::ReadHelpFile(winhelp::WriteHelpFile(d));
  EXPECT_EQ(r.title, d.title);
  EXPECT_EQ(r.copyright, d.copyright);
  EXPECT_EQ(r.contentsFile, "x.cnt");
  EXPECT_EQ(r.macros, d.macros);
  EXPECT_EQ(r.contentsTopic, 1);
  EXPECT_EQ(r.fonts, d.fonts);
  ASSERT_EQ(r.windows.size(), 1u);
  EXPECT_EQ(r.windows[0].type, "second");
  EXPECT_EQ(r.windows[0].caption, "Druhé");
  EXPECT_EQ(r.windows[0].x, 10);
  EXPECT_EQ(r.windows[0].y, -1);
  EXPECT_EQ(r.windows[0].width, 300);
  EXPECT_TRUE(r.windows[0].maximize);
  EXPECT_EQ(r.windows[0].scroll, (winhelp::Color{1, 2, 3}));
  ASSERT_EQ(r.pictures.size(), 1u);
  EXPECT_EQ(r.pictures[0].rgb, pic.rgb);

  const winhelp::Topic& t = r.topics[0];
  EXPECT_EQ(t.macros, a.macros);
  EXPECT_EQ(t.hashes.size(), 2u);
  EXPECT_EQ(r.TopicByHash(winhelp::ContextHash("alias")), 0);
  ASSERT_EQ(t.paragraphs.size(), 2u);
  EXPECT_TRUE(t.paragraphs[0].nonScrolling);
  EXPECT_EQ(Text(t.paragraphs[0]), "Heading");
  const Paragraph& p = t.paragraphs[1];
  EXPECT_FALSE(p.nonScrolling);
  EXPECT_EQ(p.align, winhelp::Align::Right);
  EXPECT_EQ(p.spaceAbove, 12);
  EXPECT_EQ(p.leftIndent, -30);
  EXPECT_EQ(p.firstLineIndent, 500);
  EXPECT_EQ(p.tabStops, (std::vector<int>{720, 1440}));
  ASSERT_EQ(p.runs.size(), 9u);
  EXPECT_EQ(p.runs[1].text, "pop");
  EXPECT_EQ(p.runs[2].font, 2);
  EXPECT_EQ(p.runs[4].kind, RunT::Kind::LineBreak);
  EXPECT_EQ(p.runs[6].kind, RunT::Kind::Tab);
  EXPECT_EQ(p.runs[8].kind, RunT::Kind::Picture);
  EXPECT_EQ(p.runs[8].place, RunT::Place::Left);
  ASSERT_EQ(t.links.size(), 3u);
  EXPECT_EQ(t.links[p.runs[1].link].kind, Link::Kind::Popup);
  EXPECT_EQ(t.links[p.runs[1].link].topic, 1);
  EXPECT_EQ(t.links[p.runs[2].link].kind, Link::Kind::Macro);
  EXPECT_EQ(t.links[p.runs[2].link].macro, "About()");
  const Link& ext = t.links[p.runs[3].link];
  EXPECT_EQ(ext.kind, Link::Kind::ExternalJump);
  EXPECT_EQ(ext.file, "other.hlp");
  EXPECT_EQ(ext.window, "main");
  EXPECT_EQ(ext.hash, winhelp::ContextHash("elsewhere"));
  EXPECT_EQ(ext.topic, -1);
  EXPECT_EQ(p.runs[0].link, -1);
  EXPECT_EQ(p.runs[5].link, -1);
  ASSERT_EQ(r.topics[1].paragraphs.size(), 1u);  // an empty line
  EXPECT_EQ(Text(r.topics[1].paragraphs[0]), "");
}

TEST(Writer, RefusesWhatItCannotWrite) {
  Document d = Large(2);
  EXPECT_NO_THROW(winhelp::WriteHelpFile(d));
  struct Case {
    const char* name;
    std::function<void(Document&)> damage;
  } cases[] = {
      {"no_topics", [](Document& x) { x.topics.clear(); }},
      {"font_out_of_range", [](Document& x) { x.topics[0].paragraphs[0].runs[0].font = 9; }},
      {"link_out_of_range", [](Document& x) { x.topics[0].paragraphs[0].runs[0].link = 5; }},
      {"picture_out_of_range",
       [](Document& x) {
         RunT r;
         r.kind = RunT::Kind::Picture;
         r.picture = 0;
         x.topics[0].paragraphs[0].runs.push_back(r);
       }},
      {"same_context_twice", [](Document& x) { x.topics[1].contexts = x.topics[0].contexts; }},
      {"same_number_twice",
       [](Document& x) { x.topics[1].contextNumbers = x.topics[0].contextNumbers; }},
      {"paragraph_larger_than_a_block",
       [](Document& x) { x.topics[0].paragraphs[0].runs[0].text = std::string(20000, 'a'); }},
      {"keyword_topic_out_of_range", [](Document& x) { x.keywords[0].topics = {7}; }},
  };
  for (const Case& c : cases) {
    Document x = d;
    c.damage(x);
    EXPECT_THROW(winhelp::WriteHelpFile(x), std::invalid_argument) << c.name;
  }
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(Reader, RefusesBrokenFiles) {
  const Bytes good = winhelp::WriteHelpFile(Large(3), {false, 0});
  // The first topic link sits at offset 12 of |TOPIC; find |TOPIC's data in the file.
  const winhelp::Hfs hfs(good);
  const size_t topic = hfs.File("|TOPIC").data() - good.data();
  const size_t system = hfs.File("|SYSTEM").data() - good.data();
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"not_a_help_file", [](Bytes& b) { b[0] = 'M'; }},
      {"truncated", [](Bytes& b) { b.resize(b.size() / 2); }},
      {"topic_link_cycle", [&](Bytes& b) { Put32(b, topic + 12 + 12, 12); }},
      {"topic_link_outside_blocks", [&](Bytes& b) { Put32(b, topic + 12 + 12, 0x7FFF0000); }},
      {"record_larger_than_data", [&](Bytes& b) { Put32(b, topic + 12, 0x00FFFFFF); }},
      {"winhelp_30", [&](Bytes& b) { b[system + 2] = 15; }},
      {"bad_system_magic", [&](Bytes& b) { b[system] = 0; }},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    EXPECT_THROW(winhelp::ReadHelpFile(b), FormatError) << c.name;
  }
  EXPECT_EQ(Get32(good, 0), 0x00035F3Fu);
}

TEST(Phrases, OldTableExpands) {
  // Two phrases, "Hello" and "word"; offsets count from the offset table (3 entries).
  Bytes file;
  winhelp::Writer w(file);
  w.U16(2);
  w.U16(0x0100);
  w.U32(9);
  for (uint16_t o : {6, 11, 15}) w.U16(o);
  const std::string chars = "Helloword";
  w.Append(winhelp::lz77::Compress(Bytes(chars.begin(), chars.end())));
  winhelp::Phrases p;
  p.LoadOld(file);
  ASSERT_EQ(p.Size(), 2u);
  // 1,0 -> phrase 0; 1,3 -> phrase 1 and a blank; bytes above 15 as they are.
  const Bytes in = {1, 0, ' ', 1, 3, 'x', 0, 'y'};
  const std::string out = std::string("Hello word x") + '\0' + "y";
  EXPECT_EQ(p.Expand(in, 100), Bytes(out.begin(), out.end()));
  EXPECT_EQ(p.Expand(in, 3).size(), 3u);
}

TEST(Phrases, HallTableExpands) {
  Bytes index;
  winhelp::Writer w(index);
  w.U32(1);
  w.U32(2);  // phrases
  w.U32(0);
  w.U32(9);  // image size
  w.U32(9);  // stored as it is
  w.U32(0);
  w.U16(1);  // one bit per length step
  w.U16(0x4A00);
  w.U8(0x53);  // lengths 5 (1,1,0,0) and 4 (1,0,1), least significant bit first
  const std::string image = "Helloword";
  winhelp::Phrases p;
  p.LoadHall(index, Bytes(image.begin(), image.end()));
  ASSERT_EQ(p.Size(), 2u);
  // 0 -> phrase 0; 0x07 -> a blank; 2 -> phrase 1; 0x0B -> two literal bytes; 0x0F -> a NUL.
  const Bytes in = {0x00, 0x07, 0x02, 0x0B, '!', '?', 0x0F};
  const std::string out = std::string("Hello word!?") + '\0';
  EXPECT_EQ(p.Expand(in, 100), Bytes(out.begin(), out.end()));
  EXPECT_THROW(p.LoadHall(Bytes(index.begin(), index.end() - 1), Bytes(image.begin(), image.end())),
               FormatError);
}

// A help file written by Debian's halibut (plain topic blocks, records that run on from one
// block into the next); the file is made by the CTest that runs this case.
TEST(OtherWriters, ReadsHalibutOutput) {
  const char* path = std::getenv("OBD_HALIBUT_HLP");
  if (!path) GTEST_SKIP() << "OBD_HALIBUT_HLP not set";
  std::ifstream in(path, std::ios::binary);
  const Bytes data((std::istreambuf_iterator<char>(in)), {});
  const Document d = winhelp::ReadHelpFile(data);
  ASSERT_GE(d.topics.size(), 30u);
  EXPECT_EQ(d.topics[0].title, "Contents");
  size_t links = 0;
  for (const auto& t : d.topics) {
    EXPECT_FALSE(t.title.empty());
    EXPECT_FALSE(t.paragraphs.empty()) << t.title;
    for (const auto& l : t.links) {
      EXPECT_GE(l.topic, 0) << t.title;
      ++links;
    }
  }
  EXPECT_GE(links, 30u);
  ASSERT_FALSE(d.keywords.empty());
  for (const auto& k : d.keywords) EXPECT_FALSE(k.topics.empty()) << k.text;
  EXPECT_GT(winhelp::Hfs(data).File("|TOPIC").size(), 4096u * 4);
}

}  // namespace
