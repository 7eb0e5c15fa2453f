// The help command and F1 in the real main window: "Nápoveda > Témata" through the menu opens
// the viewer at the contents without blocking the window, again brings the same viewer
// back at the contents; the verb's two failures are shown by the application object; F1 in a menu
// goes to the viewer, which says that the help-file setting names no file here.
#include <QApplication>
#include <QMenu>
#include <QTest>

#include "help/viewer.h"
#include "helpdoc/helpdoc.h"
#include "tests/console/fixture.h"
#include "toolkit/help.h"

namespace {

using helpview::HelpViewer;

class HelpCommand : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    Start();
    ASSERT_NE(form->SerialPort, nullptr);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  }
  // Opens the menu and clicks the item, as the user does.
  void Choose(QMenu* menu, QAction* item) {
    menu->popup(form->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QCoreApplication::processEvents();  // the command runs once the menu has closed
  }
  HelpViewer* Viewer() const {
    auto* windows = form->findChild<helpview::HelpWindows*>();
    return windows ? windows->Find("Help.hlp") : nullptr;
  }
};

int Viewers() {
  int n = 0;
  for (QWidget* top : QApplication::topLevelWidgets())
    n += qobject_cast<HelpViewer*>(top) && top->isVisible();
  return n;
}

TEST_F(HelpCommand, TemataOpensTheHelpAtItsContentsWithoutBlocking) {
  Choose(form->Napoveda, form->Temata);
  HelpViewer* w = Viewer();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(w->CurrentPage(), 0);
  EXPECT_EQ(w->Content().pages[0].title, "Obsah");
  EXPECT_EQ(w->Content().pages.size(), 8u) << "what the packaged file holds";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(w->grab().save("/tmp/obd-help-contents.png"));

  w->ShowPage(6);
  EXPECT_TRUE(w->grab().save("/tmp/obd-help-topic.png"));
  Choose(form->Napoveda, form->Temata);
  EXPECT_EQ(Viewer(), w) << "the same window again";
  EXPECT_EQ(w->CurrentPage(), 0) << "each Témata shows the contents";
  EXPECT_EQ(Viewers(), 1);
  w->Back();
  EXPECT_EQ(w->CurrentPage(), 6);
  Choose(form->Napoveda, form->Temata);
  Choose(form->Napoveda, form->Temata);
  EXPECT_EQ(w->CurrentPage(), 0);
  w->Back();
  EXPECT_EQ(w->CurrentPage(), 6) << "the contents shown again is no page to go back to";

  // The main window's commands go on while the help is open.
  Choose(form->Oprogramu1, form->Autor1);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Autorem programu je: Harvelin  "});
  EXPECT_FALSE(app.Terminated());
}

TEST_F(HelpCommand, FailingVerbsAreShownWithAFullStop) {
  struct Case {
    const char* what;
    std::function<void(TOleContainer*)> prepare;
    const char* text;
  } cases[] = {
      {"empty container", [](TOleContainer* c) { c->DestroyObject(); },
       "Operation not allowed on an empty OLE container."},
      {"no server for the package",
       [](TOleContainer* c) {
         c->LoadFromData(helpdoc::Data());
         c->SetVerbHandler({});
       },
       "OLE error 800401f5."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    c.prepare(form->OleContainer1);
    Choose(form->Napoveda, form->Temata);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.texts()[0], c.text);
    EXPECT_EQ(boxes.boxes()[0].caption, "Rizovivuzov UDEVI");
    EXPECT_EQ(boxes.boxes()[0].icon, msgbox::Icon::Stop);
    EXPECT_EQ(Viewers(), 0);
    EXPECT_FALSE(app.Terminated());
    EXPECT_TRUE(form->isEnabled());
  }
}

TEST_F(HelpCommand, F1InAMenuSaysTheHelpFileCannotBeFound) {
  app.Initialize();
  const helpview::ContextHelp help;
  form->Soubor->popup(form->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Soubor));
  QTest::keyClick(form->Soubor, Qt::Key_Down);
  QTest::keyClick(form->Soubor, Qt::Key_F1);
  form->Soubor->hide();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.texts()[0],
            "Soubor nápovědy C:\\Documents and Settings\\vexo\\Plocha\\OBD\\Brek.hlp nelze najít.");
  EXPECT_EQ(boxes.boxes()[0].caption, ansi::FromUtf8("Nápověda"));
  EXPECT_EQ(Viewers(), 0);
  EXPECT_FALSE(app.Terminated());
}

}  // namespace
