// The menu commands, chosen through the real menus: Exit, Choose port (the dialog's modal
// loop in both outcomes), Author and Version, F1 in a menu, and help with an empty container.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "tests/console/fixture.h"
#include "toolkit/help.h"
#include "toolkit/widgets.h"

namespace {

class Menus : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    links->Add(12, other.SlavePath());
    Start();
    ASSERT_NE(form->SerialPort, nullptr);
    form->show();
  }
  // Opens the menu and clicks the item, as the user does.
  void Choose(QMenu* menu, QAction* item) {
    menu->popup(form->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QCoreApplication::processEvents();  // the command runs once the menu has closed
  }
  // Runs `step` once the dialog is up in its modal loop.
  void WhenDialogShown(std::function<void()> step) {
    auto* poll = new QTimer(Nastav);
    QObject::connect(poll, &QTimer::timeout, Nastav, [poll, step] {
      if (!Nastav->isVisible() || QApplication::activeModalWidget() != Nastav) return;
      poll->deleteLater();
      poll->stop();
      step();
    });
    poll->start(5);
  }
  testpty::PtyPair other;
};

TEST_F(Menus, ExitEndsTheProgramAndFreesThePort) {
  Choose(form->Soubor, form->SouborKonec);
  EXPECT_TRUE(app.Terminated());
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(boxes.boxes().empty());
  delete form;  // what the end of the program does
  EXPECT_NO_THROW(TSerial again(7));
  EXPECT_EQ(dir.read("QUORL.INI"), "[PORT]\nPort=7\n");
}

TEST_F(Menus, ChoosePortThenStornoKeepsThePortEveryTime) {
  TSerial* inUse = form->SerialPort;
  for (int i = 0; i < 3; ++i) {
    std::string selected;
    bool modal = false;
    WhenDialogShown([&] {
      selected = Nastav->Porty->currentText().toStdString();
      modal = QApplication::activeModalWidget() == Nastav;
      Nastav->Storno->click();
    });
    Choose(form->Nastaveni, form->vyber_port);
    EXPECT_EQ(selected, "COM7") << "the port in use, listed though this program holds it";
    EXPECT_TRUE(modal);
    EXPECT_FALSE(Nastav->isVisible());
    EXPECT_FALSE(app.Terminated());
    EXPECT_EQ(form->SerialPort, inUse);
  }
  EXPECT_EQ(dir.read("QUORL.INI"), "[PORT]\nPort=7\n");
}

TEST_F(Menus, ChoosePortThenOkStoresItAndEndsAfterTheBox) {
  WhenDialogShown([&] {
    const int index = Nastav->Porty->findText("COM12");
    ASSERT_GE(index, 0);
    Nastav->Porty->SetItemIndex(index);
    Nastav->OK->click();
  });
  Choose(form->Nastaveni, form->vyber_port);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Nové nastavení se akceptuje až při novém spuštění programu!"});
  EXPECT_TRUE(app.Terminated());
  EXPECT_FALSE(Nastav->isVisible());
  EXPECT_EQ(dir.read("QUORL.INI"), "[PORT]\nPort=12\n");
}

TEST_F(Menus, AuthorAndVersionMessages) {
  Choose(form->Oprogramu1, form->Autor1);
  Choose(form->Oprogramu1, form->Verze1);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[0].text, "Autorem programu je: Harvelin  ");
  EXPECT_EQ(boxes.boxes()[1].text, " OBDII-diagnostika automobilu, verze: 1.0, postaveno:  1.6.2009 ");
  EXPECT_EQ(boxes.boxes()[1].text.size(), 64u);
  for (const auto& b : boxes.boxes()) {
    EXPECT_EQ(b.caption, "Rizovivuzov UDEVI");
    EXPECT_EQ(b.icon, msgbox::Icon::None);
  }
}

TEST_F(Menus, F1InAMenuAsksForContextZeroOfTheHelpFile) {
  app.Initialize();
  std::vector<std::pair<AnsiString, int>> asked;
  helpsys::SetViewer([&](const AnsiString& file, int context) { asked.emplace_back(file, context); });
  form->Edit1->setFocus();
  QTest::keyClick(form->Edit1, Qt::Key_F1);  // on a control: nothing
  form->Soubor->popup(form->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Soubor));
  QTest::keyClick(form->Soubor, Qt::Key_Down);
  QTest::keyClick(form->Soubor, Qt::Key_F1);
  form->Soubor->hide();
  helpsys::SetViewer(nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, "C:\\Documents and Settings\\vexo\\Plocha\\OBD\\Brek.hlp");
  EXPECT_EQ(asked[0].second, 0);
  EXPECT_FALSE(app.Terminated()) << "F1 does not choose the item";
}

TEST_F(Menus, HelpWithAnEmptyContainerShowsTheErrorAndGoesOn) {
  form->OleContainer1->DestroyObject();
  Choose(form->Napoveda, form->Temata);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.texts()[0], "Operation not allowed on an empty OLE container.");
  EXPECT_EQ(boxes.boxes()[0].icon, msgbox::Icon::Stop);
  EXPECT_FALSE(app.Terminated());
}

}  // namespace

namespace {
// After the dialog closes by Escape, as by a click, no window stays modal.
TEST_F(Menus, DialogClosedByEscapeLeavesNoModalWindow) {
  WhenDialogShown([] {
    Nastav->Porty->setFocus();
    QTest::keyClick(Nastav->Porty, Qt::Key_Escape);
  });
  Choose(form->Nastaveni, form->vyber_port);
  EXPECT_FALSE(Nastav->isVisible());
  EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
}  // namespace
