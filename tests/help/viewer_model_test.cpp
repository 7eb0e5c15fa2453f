// The viewer's model of the program's Help.hlp (what the help window shows), its handling of
// documents with references that lead nowhere, the code pages and the window's place.
#include <gtest/gtest.h>

#include <functional>

#include "help/codepage.h"
#include "help/viewer_model.h"
#include "tests/help/helpfile.h"

namespace {

using helpview::Model;
using helpview::Piece;
using helpview::Target;

const Model& Ours() {
  static const Model m = helpview::LoadModel(testhelp::OurHelpFile());
  return m;
}

std::string Text(const helpview::Block& b) {
  std::string s;
  for (const Piece& p : b.pieces) s += p.text;
  return s;
}

TEST(ViewerModel, PagesOfOurHelpFile) {
  const Model& m = Ours();
  const char* titles[] = {"Obsah",
                          "Nastavení portu",
                          "Posílání dat",
                          "Vyčítání dat",
                          "Převodní tabulka závad automobilu",
                          "Ukládání do souboru",
                          "Načítání ze souboru",
                          "Zjištění závady/hledání chyby"};
  ASSERT_EQ(m.pages.size(), 8u);
  EXPECT_EQ(m.contents, 0);
  EXPECT_EQ(m.title, "");
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(m.pages[i].title, titles[i]);
    EXPECT_EQ(m.pages[i].numbers, std::vector<int32_t>{1001 + i});
    EXPECT_EQ(m.PageOfContext(1001 + i), i);
    EXPECT_FALSE(m.pages[i].HasNonScrolling());
    if (i == 0) continue;
    ASSERT_EQ(m.pages[i].blocks.size(), 1u) << titles[i];
    const helpview::Block& b = m.pages[i].blocks[0];
    EXPECT_EQ(b.align, winhelp::Align::Left);
    const helpview::Style& s = m.styles[b.pieces[0].style];
    EXPECT_EQ(s.face, "Arial CE");
    EXPECT_EQ(s.pixelHeight, 16);  // 12 pt at 96 dpi
    EXPECT_EQ(s.color, (winhelp::Color{0, 0, 0}));
  }
  EXPECT_EQ(Text(m.pages[3].blocks[0]),
            "Obdobně jako pro posílání dat. Nutno využít tlačítka \"Vyčíst data z OBD\".");
  EXPECT_EQ(m.PageOfContext(0), 0) << "F1's context 0: the contents";
  EXPECT_EQ(m.PageOfContext(1009), 0);
}

TEST(ViewerModel, ContentsPageCentredWithPictureHeadingAndLinks) {
  const Model& m = Ours();
  const helpview::Page& p = m.pages[0];
  ASSERT_EQ(p.blocks.size(), 12u);
  for (const auto& b : p.blocks) EXPECT_EQ(b.align, winhelp::Align::Center);
  for (int empty : {0, 2, 4}) {
    EXPECT_TRUE(p.blocks[empty].pieces.empty()) << empty;
    EXPECT_EQ(m.styles[p.blocks[empty].style].pixelHeight, 16) << "an empty line of 12 pt";
  }

  ASSERT_EQ(p.blocks[1].pieces.size(), 1u);
  const Piece& picture = p.blocks[1].pieces[0];
  ASSERT_EQ(picture.kind, Piece::Kind::Picture);
  ASSERT_EQ(m.pictures.size(), 1u);
  EXPECT_EQ(m.pictures[picture.picture].width, 436);
  EXPECT_EQ(m.pictures[picture.picture].height, 321);
  EXPECT_EQ(m.pictures[picture.picture].rgb.size(), 436u * 321 * 3);

  ASSERT_EQ(p.blocks[3].pieces.size(), 1u);
  EXPECT_EQ(p.blocks[3].pieces[0].text, "OBSAH");
  const helpview::Style& heading = m.styles[p.blocks[3].pieces[0].style];
  EXPECT_EQ(heading.face, "Arial Black");
  EXPECT_EQ(heading.pixelHeight, 24);
  EXPECT_TRUE(heading.bold);

  const auto& links = testhelp::kContentsLinks;
  for (int i = 0; i < 7; ++i) {
    const helpview::Block& b = p.blocks[5 + i];
    ASSERT_EQ(b.pieces.size(), 1u);
    EXPECT_EQ(b.pieces[0].text, links[i]);
    EXPECT_EQ(b.pieces[0].target, Target::Jump);
    EXPECT_EQ(b.pieces[0].page, i + 1) << links[i];
    const helpview::Style& s = m.styles[b.pieces[0].style];
    EXPECT_EQ(s.face, "Arial");
    EXPECT_EQ(s.pixelHeight, 13);  // 10 pt
    EXPECT_FALSE(s.bold);
    EXPECT_EQ(s.color, (winhelp::Color{0, 128, 0}));
  }
}

TEST(ViewerModel, IndexAndWindowOfOurHelpFile) {
  const Model& m = Ours();
  const std::pair<const char*, std::vector<int>> want[] = {
      {"hledání chyby", {7}},       {"Načítání ze souboru", {6}},
      {"Nastavení portu", {1}},     {"port", {1}},
      {"Posílání dat", {2}},        {"Převodní tabulka závad automobilu", {4}},
      {"soubor", {5, 6}},           {"tabulka závad", {4}},
      {"Ukládání do souboru", {5}}, {"Vyčítání dat", {3}},
      {"Zjištění závady", {7}},
  };
  ASSERT_EQ(m.index.size(), 11u);
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(m.index[i].text, want[i].first);
    EXPECT_EQ(m.index[i].pages, want[i].second) << want[i].first;
  }
  const helpview::Frame& f = m.frame;
  EXPECT_EQ(f.caption, "");
  EXPECT_EQ(f.x, 0);
  EXPECT_EQ(f.y, 0);
  EXPECT_EQ(f.width, 600);
  EXPECT_EQ(f.height, 800);
  EXPECT_FALSE(f.maximize);
  EXPECT_EQ(f.scroll, (winhelp::Color{255, 255, 255}));
  EXPECT_EQ(f.nonScroll, (winhelp::Color{255, 255, 255}));
  EXPECT_EQ(helpview::Place(f, 1280, 1024), (helpview::Rect{0, 0, 750, 800}));
  EXPECT_EQ(helpview::Place(f, 1024, 768), (helpview::Rect{0, 0, 600, 600}));
}

TEST(ViewerModel, PlaceKeepsTheWindowOnTheScreen) {
  struct Case {
    helpview::Frame frame;
    helpview::Rect want;
  } cases[] = {
      {{"", -1, -1, -1, -1}, {160, 64, 640, 768}},       // the viewer's defaults
      {{"", 900, 900, 512, 512}, {640, 512, 640, 512}},  // pushed back onto the screen
      {{"", 0, 0, 2048, 5000}, {0, 0, 1280, 1024}},      // no larger than the screen
      {{"", 0, 0, 1, 1}, {0, 0, 200, 150}},              // a least size
  };
  for (const Case& c : cases) EXPECT_EQ(helpview::Place(c.frame, 1280, 1024), c.want);
}

// A valid document that each case below breaks in one way.
winhelp::Document Base() {
  winhelp::Document d = testhelp::TwoTopics();
  winhelp::Picture p;
  p.width = 2;
  p.height = 1;
  p.rgb = {1, 2, 3, 4, 5, 6};
  d.pictures = {p};
  winhelp::Run pic;
  pic.kind = winhelp::Run::Kind::Picture;
  pic.picture = 0;
  d.topics[1].paragraphs[0].runs.push_back(pic);
  for (auto& t : d.topics)
    for (auto& l : t.links) l.topic = l.kind == winhelp::Link::Kind::Macro ? -1 : 1;
  return d;
}

const Piece* Find(const Model& m, int page, const std::string& text) {
  for (const auto& b : m.pages[page].blocks)
    for (const auto& p : b.pieces)
      if (p.text == text) return &p;
  return nullptr;
}

int Pictures(const Model& m, int page) {
  int n = 0;
  for (const auto& b : m.pages[page].blocks)
    for (const auto& p : b.pieces) n += p.kind == Piece::Kind::Picture;
  return n;
}

TEST(ViewerModel, LinksOfTheTestDocument) {
  const Model m = helpview::BuildModel(Base());
  EXPECT_EQ(Find(m, 0, "there")->target, Target::Jump);
  EXPECT_EQ(Find(m, 0, "there")->page, 1);
  EXPECT_EQ(Find(m, 0, "peek")->target, Target::Popup);
  EXPECT_EQ(Find(m, 0, "about")->target, Target::None) << "macros are not run";
  EXPECT_TRUE(m.pages[0].HasNonScrolling());
  EXPECT_EQ(Pictures(m, 1), 1);
  EXPECT_EQ(m.styles[Find(m, 0, "peek")->style].face, "Courier New");
}

// Whatever a document refers to, the model refers only to what exists.
TEST(ViewerModel, BrokenReferencesAreLeftOut) {
  struct Case {
    const char* what;
    std::function<void(winhelp::Document&)> breakIt;
    std::function<void(const Model&)> check;
  } cases[] = {
      {"font index out of range", [](auto& d) { d.topics[0].paragraphs[1].runs[1].font = 99; },
       [](const Model& m) { EXPECT_EQ(Find(m, 0, "there")->style, 0); }},
      {"no fonts at all", [](auto& d) { d.fonts.clear(); },
       [](const Model& m) { EXPECT_EQ(m.styles.size(), 1u); }},
      {"link index out of range", [](auto& d) { d.topics[0].paragraphs[1].runs[1].link = 7; },
       [](const Model& m) { EXPECT_EQ(Find(m, 0, "there")->target, Target::None); }},
      {"link to no topic", [](auto& d) { d.topics[0].links[0].topic = -1; },
       [](const Model& m) { EXPECT_EQ(Find(m, 0, "there")->target, Target::None); }},
      {"link past the last topic", [](auto& d) { d.topics[0].links[0].topic = 2; },
       [](const Model& m) { EXPECT_EQ(Find(m, 0, "there")->target, Target::None); }},
      {"jump into another file",
       [](auto& d) {
         d.topics[0].links[0].kind = winhelp::Link::Kind::ExternalJump;
         d.topics[0].links[0].file = "other.hlp";
       },
       [](const Model& m) { EXPECT_EQ(Find(m, 0, "there")->target, Target::None); }},
      {"picture index out of range", [](auto& d) { d.topics[1].paragraphs[0].runs[1].picture = 3; },
       [](const Model& m) { EXPECT_EQ(Pictures(m, 1), 0); }},
      {"metafile picture",
       [](auto& d) {
         d.pictures[0].rgb.clear();
         d.pictures[0].metafile = {1, 2, 3};
       },
       [](const Model& m) { EXPECT_EQ(Pictures(m, 1), 0); }},
      {"pixels that do not fit the size", [](auto& d) { d.pictures[0].width = 3; },
       [](const Model& m) {
         EXPECT_EQ(Pictures(m, 1), 0);
         EXPECT_TRUE(m.pictures.empty());
       }},
      {"keyword of missing and repeated topics",
       [](auto& d) {
         d.keywords[0].topics = {5, 1, -1, 1};
       },
       [](const Model& m) { EXPECT_EQ(m.index[0].pages, std::vector<int>{1}); }},
      {"keyword without topics", [](auto& d) { d.keywords[0].topics = {9}; },
       [](const Model& m) { EXPECT_EQ(m.index.size(), 1u); }},
      {"contents topic out of range", [](auto& d) { d.contentsTopic = 9; },
       [](const Model& m) { EXPECT_EQ(m.contents, 0); }},
      {"metrics far too large",
       [](auto& d) {
         auto& p = d.topics[1].paragraphs[0];
         p.spaceAbove = 32000;
         p.leftIndent = -500;
         p.firstLineIndent = -32000;
         p.tabStops.assign(1000, 16000);
         d.fonts[0].halfPoints = 255;
       },
       [](const Model& m) {
         const auto& b = m.pages[1].blocks[0];
         EXPECT_EQ(b.above, helpview::kMaxDistance);
         EXPECT_EQ(b.left, 0);
         EXPECT_EQ(b.firstLine, 0);
         EXPECT_EQ(b.tabs.size(), helpview::kMaxTabs);
         EXPECT_LE(m.styles[0].pixelHeight, helpview::kMaxPixelHeight);
       }},
      {"a window that is not main",
       [](auto& d) {
         winhelp::Window w;
         w.type = "second";
         w.width = 10;
         d.windows = {w};
       },
       [](const Model& m) { EXPECT_EQ(m.frame.width, -1); }},
      // Viewers look a window up by its name; "main" in the type field alone names nothing.
      {"main in the type field only",
       [](auto& d) {
         winhelp::Window w;
         w.type = "main";
         w.width = 10;
         d.windows = {w};
       },
       [](const Model& m) { EXPECT_EQ(m.frame.width, -1); }},
      {"main in the name field, any case",
       [](auto& d) {
         winhelp::Window w;
         w.name = "MAIN";
         w.width = 10;
         d.windows = {w};
       },
       [](const Model& m) { EXPECT_EQ(m.frame.width, 10); }},
      {"text of control characters only",
       [](auto& d) { d.topics[1].paragraphs[0].runs[0].text = "\x01\x02\x1f"; },
       [](const Model& m) {
         ASSERT_EQ(m.pages[1].blocks[0].pieces.size(), 1u);
         EXPECT_EQ(m.pages[1].blocks[0].pieces[0].kind, Piece::Kind::Picture);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    winhelp::Document d = Base();
    c.breakIt(d);
    const Model m = helpview::BuildModel(d);
    c.check(m);
  }
  EXPECT_THROW(helpview::BuildModel(winhelp::Document{}), bytes::FormatError);
}

TEST(CodePages, ToUtf8) {
  struct Case {
    const char* bytes;
    int codePage;
    const char* utf8;
  } cases[] = {
      {"P\xF8\xED\x6B\x61z", 1250, "Příkaz"},
      {"\x8A\x9A\x8E\x9E\xB9", 1250, "ŠšŽžą"},
      {"caf\xE9 \x80\x99", 1252, "café €™"},
      {"\x8A\x9A", 1252, "Šš"},
      {"\xE9", 936, "é"},  // a code page it does not know: read as windows-1252
      {"a\x01\tb\x7F", 1252, "ab"},
      {"\x81\x90", 1250, ""},  // undefined in windows-1250
      {"\x81\x8D\x8F\x90\x9D", 1252, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(winhelp::ToUtf8(c.bytes, c.codePage), c.utf8) << c.bytes;
}

}  // namespace
