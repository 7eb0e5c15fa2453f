// The help viewer window on the program's Help.hlp and on files written for a test: what it
// shows (fonts, colours, picture, window), links and Back by real clicks, the index and its
// choice among topics, one window per file, files it cannot read, other writers' files, and
// the F1 help system's viewer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <cstdlib>
#include <random>

#include "help/viewer.h"
#include "help/writer.h"
#include "tests/help/helpfile.h"
#include "tests/support/boxes.h"
#include "tests/support/tempdir.h"
#include "toolkit/help.h"

namespace {

using helpview::HelpViewer;

using ansi::Czech;

struct Fragment {
  QString text;
  QTextCharFormat format;
  int block;
};

std::vector<Fragment> Fragments(QTextDocument* doc) {
  std::vector<Fragment> out;
  int n = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++n)
    for (auto it = b.begin(); !it.atEnd(); ++it)
      out.push_back({it.fragment().text(), it.fragment().charFormat(), n});
  return out;
}

// The fragment that holds `text`; neighbours of one format are one fragment.
const Fragment* FindText(const std::vector<Fragment>& fs, const QString& text) {
  for (const Fragment& f : fs)
    if (f.text.contains(text)) return &f;
  static const Fragment none{};
  ADD_FAILURE() << "no fragment holds " << text.toStdString();
  return &none;
}

// Clicks the link `href` of a region where the user sees it.
void ClickLink(QTextBrowser* region, const QString& href) {
  QTextDocument* doc = region->document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().anchorHref() != href) continue;
      QTextCursor c(doc);
      c.setPosition(it.fragment().position() + it.fragment().length() / 2);
      region->setTextCursor(c);
      region->ensureCursorVisible();
      const QPoint at = region->cursorRect(c).center();
      ASSERT_EQ(region->anchorAt(at), href);
      QTest::mouseClick(region->viewport(), Qt::LeftButton, {}, at);
      return;
    }
  }
  FAIL() << "no link " << href.toStdString();
}

QString PageText(QTextBrowser* region) { return region->document()->toPlainText().trimmed(); }

class Viewer : public ::testing::Test {
 protected:
  HelpViewer* Open(const std::vector<uint8_t>& file = testhelp::OurHelpFile(),
                   const AnsiString& name = "Help.hlp") {
    HelpViewer* w = windows.ShowDocument(name, file);
    if (w) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    return w;
  }
  // Chooses keyword `row` of the index with "Zobrazit".
  void ChooseKeyword(HelpViewer* w, int row) {
    QTest::mouseClick(w->IndexButton(), Qt::LeftButton);
    ASSERT_NE(w->Index(), nullptr);
    ASSERT_TRUE(w->Index()->isVisible());
    w->Index()->Keywords()->setCurrentRow(row);
    QTest::mouseClick(w->Index()->DisplayButton(), Qt::LeftButton);
  }

  BoxRecorder boxes;
  helpview::HelpWindows windows;
};

TEST_F(Viewer, ShowsTheContentsTopicAsTheFileDefinesIt) {
  HelpViewer* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), Czech("Nápověda")) << "no help title in the file";
  EXPECT_EQ(w->CurrentPage(), 0);
  EXPECT_FALSE(w->isModal());
  EXPECT_EQ(w->ContentsButton()->text(), Czech("&Obsah"));
  EXPECT_EQ(w->IndexButton()->text(), Czech("&Rejstřík"));
  EXPECT_EQ(w->BackButton()->text(), Czech("&Zpět"));
  EXPECT_FALSE(w->BackButton()->isEnabled());

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const helpview::Rect r = helpview::Place(w->Content().frame, screen.width(), screen.height());
  EXPECT_EQ(w->pos(), QPoint(r.x, r.y));
  EXPECT_EQ(w->size(), QSize(r.width, r.height));
  EXPECT_EQ(w->ScrollingRegion()->palette().color(QPalette::Base), QColor(255, 255, 255));
  EXPECT_FALSE(w->NonScrollingRegion()->isVisible());

  QTextDocument* doc = w->ScrollingRegion()->document();
  EXPECT_EQ(doc->blockCount(), 12);
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  const auto fs = Fragments(doc);

  const Fragment* heading = FindText(fs, "OBSAH");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->format.font().pixelSize(), 24);
  EXPECT_TRUE(heading->format.font().bold());
  EXPECT_EQ(QFontInfo(heading->format.font()).family(), "DejaVu Sans") << "Arial Black here";

  const QImage picture =
      doc->resource(QTextDocument::ImageResource, QUrl("picture:0")).value<QImage>();
  EXPECT_EQ(picture.size(), QSize(436, 321));
  const Fragment& image = fs.at(0);
  ASSERT_TRUE(image.format.isImageFormat());
  EXPECT_EQ(image.block, 1);
  EXPECT_EQ(image.format.toImageFormat().width(), 436);
  EXPECT_EQ(image.format.toImageFormat().height(), 321);

  const auto& links = testhelp::kContentsLinks;
  for (int i = 0; i < 7; ++i) {
    const Fragment* link = FindText(fs, QString::fromUtf8(links[i]));
    ASSERT_NE(link, nullptr) << links[i];
    EXPECT_EQ(link->block, 5 + i);
    EXPECT_EQ(link->format.anchorHref(), QString("jump:%1").arg(i + 1));
    EXPECT_EQ(link->format.foreground().color(), QColor(0, 128, 0));
    EXPECT_TRUE(link->format.fontUnderline());
    EXPECT_EQ(link->format.font().pixelSize(), 13);
    EXPECT_EQ(QFontInfo(link->format.font()).family(), "Liberation Sans") << "Arial here";
  }
}

TEST_F(Viewer, EachLinkOpensItsTopicAndBackReturns) {
  HelpViewer* w = Open();
  ASSERT_NE(w, nullptr);
  for (int i = 1; i <= 7; ++i) {
    ClickLink(w->ScrollingRegion(), QString("jump:%1").arg(i));
    ASSERT_EQ(w->CurrentPage(), i);
    EXPECT_TRUE(w->BackButton()->isEnabled());
    const auto fs = Fragments(w->ScrollingRegion()->document());
    ASSERT_FALSE(fs.empty());
    EXPECT_EQ(QFontInfo(fs[0].format.font()).family(), "Liberation Sans") << "Arial CE here";
    EXPECT_EQ(fs[0].format.font().pixelSize(), 16);
    QTest::mouseClick(w->BackButton(), Qt::LeftButton);
    EXPECT_EQ(w->CurrentPage(), 0);
    EXPECT_FALSE(w->BackButton()->isEnabled());
  }
  EXPECT_TRUE(PageText(w->ScrollingRegion()).contains("OBSAH")) << "Back to the contents again";

  // A path of several steps goes back the same way; "Obsah" is a step too.
  ClickLink(w->ScrollingRegion(), "jump:4");
  QTest::mouseClick(w->ContentsButton(), Qt::LeftButton);
  ClickLink(w->ScrollingRegion(), "jump:2");
  EXPECT_EQ(PageText(w->ScrollingRegion()),
            QString::fromUtf8("Pro správné posílání dat je nutno vybrat příslušný mód a kliknout "
                              "na tlačítko \"Poslat data do OBD\"."));
  std::vector<int> back;
  while (w->CanGoBack()) {
    QTest::mouseClick(w->BackButton(), Qt::LeftButton);
    back.push_back(w->CurrentPage());
  }
  EXPECT_EQ(back, (std::vector<int>{0, 4, 0}));
}

TEST_F(Viewer, IndexListsTheKeywordsInTheFilesOrder) {
  HelpViewer* w = Open();
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w->IndexButton(), Qt::LeftButton);
  helpview::IndexDialog* index = w->Index();
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(index->isVisible());
  EXPECT_EQ(index->windowModality(), Qt::WindowModal) << "the main window stays usable";
  EXPECT_EQ(index->windowTitle(), Czech("Témata nápovědy: Nápověda"));
  QStringList items;
  for (int i = 0; i < index->Keywords()->count(); ++i) items << index->Keywords()->item(i)->text();
  EXPECT_EQ(items,
            QString::fromUtf8("hledání chyby|Načítání ze souboru|Nastavení portu|port|"
                              "Posílání dat|Převodní tabulka závad automobilu|soubor|"
                              "tabulka závad|Ukládání do souboru|Vyčítání dat|Zjištění závady")
                .split('|'));
  QTest::keyClicks(index->Filter(), "vy");
  EXPECT_EQ(index->Keywords()->currentItem()->text(), QString::fromUtf8("Vyčítání dat"));
  QTest::mouseClick(index->DisplayButton(), Qt::LeftButton);
  EXPECT_EQ(w->CurrentPage(), 3);
  EXPECT_FALSE(index->isVisible());

  // Each keyword of one topic opens it.
  const int want[] = {7, 6, 1, 1, 2, 4, -1, 4, 5, 3, 7};
  for (int row = 0; row < 11; ++row) {
    if (want[row] < 0) continue;
    ChooseKeyword(w, row);
    EXPECT_EQ(w->CurrentPage(), want[row]) << row;
    EXPECT_EQ(w->TopicsFound(), nullptr);
  }
}

TEST_F(Viewer, KeywordWithTwoTopicsLetsTheUserChoose) {
  HelpViewer* w = Open();
  ASSERT_NE(w, nullptr);
  ChooseKeyword(w, 6);  // "soubor"
  helpview::TopicsFoundDialog* found = w->TopicsFound();
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->isVisible());
  EXPECT_EQ(found->windowTitle(), Czech("Nalezená témata"));
  ASSERT_EQ(found->Topics()->count(), 2);
  EXPECT_EQ(found->Topics()->item(0)->text(), QString::fromUtf8("Ukládání do souboru"));
  EXPECT_EQ(found->Topics()->item(1)->text(), QString::fromUtf8("Načítání ze souboru"));
  EXPECT_EQ(w->CurrentPage(), 0) << "nothing shown before the choice";
  QTest::mouseClick(found->CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(found->isVisible());
  EXPECT_EQ(w->CurrentPage(), 0);

  for (int choice : {0, 1}) {
    ChooseKeyword(w, 6);
    found = w->TopicsFound();
    ASSERT_NE(found, nullptr);
    found->Topics()->setCurrentRow(choice);
    QTest::keyClick(found->Topics(), Qt::Key_Return);  // as a double click would
    EXPECT_EQ(w->CurrentPage(), 5 + choice);
  }
  QTest::mouseClick(w->BackButton(), Qt::LeftButton);
  EXPECT_EQ(w->CurrentPage(), 5);
}

TEST_F(Viewer, SameFileAgainBringsTheSameWindowBack) {
  QPointer<HelpViewer> first = Open();
  ASSERT_NE(first, nullptr);
  first->ShowPage(3);
  EXPECT_EQ(windows.ShowDocument("Help.hlp", testhelp::OurHelpFile()), first.data());
  EXPECT_EQ(first->CurrentPage(), 0) << "asked for again, the document shows its contents";
  EXPECT_TRUE(first->isVisible());
  int viewers = 0;
  for (QWidget* top : QApplication::topLevelWidgets())
    viewers += qobject_cast<HelpViewer*>(top) != nullptr;
  EXPECT_EQ(viewers, 1);

  first->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull()) << "a closed viewer is gone";
  HelpViewer* again = Open();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->CurrentPage(), 0) << "a new window opens at the contents";
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Viewer, NonScrollingRegionPopupsAndTitles) {
  winhelp::Document d = testhelp::TwoTopics();
  winhelp::Window main;
  main.name = "main";
  main.scroll = {240, 240, 255};
  main.nonScroll = {255, 255, 192};
  d.windows = {main};
  HelpViewer* w = Open(winhelp::WriteHelpFile(d), "two.hlp");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->NonScrollingRegion()->isVisible());
  EXPECT_EQ(PageText(w->NonScrollingRegion()), "Heading");
  EXPECT_EQ(w->NonScrollingRegion()->palette().color(QPalette::Base), QColor(255, 255, 192));
  EXPECT_EQ(w->ScrollingRegion()->palette().color(QPalette::Base), QColor(240, 240, 255));
  EXPECT_EQ(PageText(w->ScrollingRegion()), "Go there or peek or about");
  const auto fs = Fragments(w->ScrollingRegion()->document());
  EXPECT_EQ(FindText(fs, "about")->format.anchorHref(), "") << "a macro hotspot does nothing";
  EXPECT_EQ(FindText(fs, "peek")->format.underlineStyle(), QTextCharFormat::DotLine);
  EXPECT_EQ(QFontInfo(FindText(fs, "Go ")->format.font()).family(), "Liberation Serif");
  EXPECT_EQ(QFontInfo(FindText(fs, "peek")->format.font()).family(), "Liberation Mono");

  ClickLink(w->ScrollingRegion(), "popup:1");
  ASSERT_NE(w->Popup(), nullptr);
  EXPECT_TRUE(w->Popup()->isVisible());
  EXPECT_EQ(PageText(w->Popup()->findChild<QTextBrowser*>()), "Second topic");
  EXPECT_EQ(w->CurrentPage(), 0) << "a popup is no step";
  w->Popup()->close();
  ClickLink(w->ScrollingRegion(), "jump:1");
  EXPECT_EQ(w->CurrentPage(), 1);
  EXPECT_FALSE(w->NonScrollingRegion()->isVisible());

  // The title bar: the window's caption, else the help title, else the viewer's name.
  struct Case {
    const char* caption;
    const char* title;
    const char* shown;
  } cases[] = {{"Okno", "Titul", "Okno"}, {"", "Titul", "Titul"}, {"", "", "Nápověda"}};
  int n = 0;
  for (const Case& c : cases) {
    d.windows[0].caption = ansi::FromUtf8(c.caption);
    d.title = ansi::FromUtf8(c.title);
    HelpViewer* t = Open(winhelp::WriteHelpFile(d), "t" + std::to_string(n++));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->windowTitle(), QString::fromUtf8(c.shown));
  }
}

TEST_F(Viewer, FilesItCannotReadGiveOneBoxAndNoWindow) {
  const auto& ours = testhelp::OurHelpFile();
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"not a help file", {'M', 'Z', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"truncated header", {ours.begin(), ours.begin() + 10}},
      {"truncated before the directory", {ours.begin(), ours.begin() + 4096}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    EXPECT_EQ(windows.ShowDocument("Help.hlp", c.file), nullptr);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.texts()[0], "Soubor Help.hlp není soubor nápovědy nebo je poškozen.");
    EXPECT_EQ(boxes.boxes()[0].caption, ansi::FromUtf8("Nápověda"));
    EXPECT_EQ(boxes.boxes()[0].icon, msgbox::Icon::Stop);
    EXPECT_EQ(windows.Find("Help.hlp"), nullptr);
  }
}

// Shows every page and the index of a file, as a user going through it would.
void VisitAll(HelpViewer* w) {
  for (size_t p = 0; p < w->Content().pages.size(); ++p) w->ShowPage(static_cast<int>(p));
  w->ShowIndex();
  if (w->Index()) w->Index()->close();
  while (w->CanGoBack()) w->Back();
}

TEST_F(Viewer, DamagedCopiesOfOurFileNeverFailBadly) {
  const auto& ours = testhelp::OurHelpFile();
  std::mt19937 rng(7);
  int opened = 0, refused = 0;
  for (int i = 0; i < 160; ++i) {
    std::vector<uint8_t> file = ours;
    if (i < 40) {
      file.resize(ours.size() * i / 40 + rng() % 512);  // truncated
    } else {
      for (int flips = 1 + i % 8; flips > 0; --flips) file[rng() % file.size()] = rng();
    }
    boxes.clear();
    HelpViewer* w = windows.ShowDocument("damaged" + std::to_string(i), file);
    if (w) {
      ++opened;
      VisitAll(w);
      delete w;
    } else {
      ++refused;
      EXPECT_EQ(boxes.boxes().size(), 1u) << i;
    }
  }
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
}

TEST(OtherWriters, HalibutFileInTheViewer) {
  const char* path = std::getenv("OBD_HALIBUT_HLP");
  if (!path) GTEST_SKIP() << "OBD_HALIBUT_HLP not set";
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
  BoxRecorder boxes;
  helpview::HelpWindows windows;
  HelpViewer* w = windows.ShowDocument("doc.hlp", data);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(w->windowTitle(), "Sample help");
  EXPECT_EQ(w->Content().pages[w->CurrentPage()].title, "Contents");
  int links = 0;
  for (const auto& page : w->Content().pages)
    for (const auto& b : page.blocks)
      for (const auto& p : b.pieces) links += p.target == helpview::Target::Jump;
  EXPECT_GE(links, 30);
  EXPECT_FALSE(w->Content().index.empty());
  ClickLink(w->ScrollingRegion(), "jump:1");
  EXPECT_EQ(w->CurrentPage(), 1);
  EXPECT_TRUE(PageText(w->ScrollingRegion()).contains("word1 of chapter 1 paragraph 1"));
  VisitAll(w);
}

class F1Help : public ::testing::Test {
 protected:
  BoxRecorder boxes;
  TempDir dir;
  helpview::ContextHelp help;
};

TEST_F(F1Help, AFileThatDoesNotExistIsNotFound) {
  const AnsiString file = "C:\\Documents and Settings\\vexo\\Plocha\\OBD\\Brek.hlp";
  helpsys::ShowContext(file, 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.texts()[0],
            "Soubor nápovědy C:\\Documents and Settings\\vexo\\Plocha\\OBD\\Brek.hlp nelze najít.");
  EXPECT_EQ(boxes.boxes()[0].caption, ansi::FromUtf8("Nápověda"));
  EXPECT_EQ(help.Windows().Find(file), nullptr);
  helpsys::ShowContext(dir.path(), 0);  // a folder is no file either
  EXPECT_EQ(boxes.boxes().size(), 2u);
}

// A path with a drive letter is a Windows path: it names no file here, even when the current
// folder holds a file or folder whose name is that text.
TEST_F(F1Help, AWindowsPathIsNeverAFileOfTheCurrentFolder) {
  const auto& ours = testhelp::OurHelpFile();
  const std::string content(ours.begin(), ours.end());
  const ChangeDir cd(dir.path());
  struct Case {
    const char* path;
    const char* folder;  // made in the current folder first, or null
  } cases[] = {
      {"C:\\Documents and Settings\\vexo\\Plocha\\OBD\\Brek.hlp", nullptr},
      {"c:Brek.hlp", nullptr},
      {"Z:/Brek.hlp", "Z:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    boxes.clear();
    if (c.folder) {
      ASSERT_EQ(mkdir(c.folder, 0700), 0);
    }
    dir.write(c.path, content);
    ASSERT_TRUE(QFileInfo::exists(QString::fromUtf8(c.path)));
    helpsys::ShowContext(c.path, 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, helpsys::NotFoundText(c.path));
    EXPECT_EQ(help.Windows().Find(c.path), nullptr);
  }
}

TEST_F(F1Help, AFileOnDiskOpensAtTheTopicOfTheContext) {
  const auto& ours = testhelp::OurHelpFile();
  dir.write("Help.hlp", std::string(ours.begin(), ours.end()));
  dir.write("bad.hlp", "not a help file");
  const AnsiString path = dir.path() + "/Help.hlp";
  helpsys::ShowContext(path, 1004);
  HelpViewer* w = help.Windows().Find(path);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->CurrentPage(), 3);
  helpsys::ShowContext(path, 0);
  EXPECT_EQ(help.Windows().Find(path), w);
  EXPECT_EQ(w->CurrentPage(), 0);
  EXPECT_TRUE(boxes.boxes().empty());

  helpsys::ShowContext(dir.path() + "/bad.hlp", 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, helpview::UnreadableText(dir.path() + "/bad.hlp"));
}

}  // namespace
