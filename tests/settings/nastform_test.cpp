// The port settings dialog in both roles: the list rebuild, OK and Storno, the keys, the
// settings file, and its layout.
#include "settings/nastform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QTest>
#include <QTimer>

#include "tests/support/boxes.h"
#include "tests/support/ink.h"
#include "tests/support/recording_comm.h"
#include "tests/support/tempdir.h"
#include "toolkit/widgets.h"

namespace {

std::vector<std::string> Items(const TNastav& d) {
  std::vector<std::string> out;
  for (int i = 0; i < d.Porty->count(); ++i) {
    out.push_back(d.Porty->ItemText(i));
    EXPECT_EQ(d.Porty->GetObject(i), std::stoi(out.back().substr(3)));
  }
  return out;
}

class PlainMain : public TForm {
 public:
  explicit PlainMain(TApplication* owner) : TForm(owner) {}
};

// The dialog hidden under a main form (menu role), or as the main form (start-up role), in a
// folder of its own as the current directory.
class Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    app.SetTitle("Rizovivuzov UDEVI");
    cwd = std::make_unique<ChangeDir>(dir.path());
  }
  void Create(bool startupRole) {
    if (!startupRole) app.CreateForm(main);
    app.CreateForm(Nastav);
    Nastav->Comm = &probe;
  }
  void TearDown() override { Nastav = nullptr; }

  TempDir dir;
  std::unique_ptr<ChangeDir> cwd;
  TApplication app;
  PlainMain* main = nullptr;
  RecordingComm probe;
};

TEST_F(Dialog, ShowListsOpenablePortsAndThePresetInOrder) {
  Create(false);
  probe.openable = {"COM2", "COM5", "COM256", "COM257"};
  Nastav->PresetPort = 3;
  Nastav->Show();
  EXPECT_EQ(Items(*Nastav), (std::vector<std::string>{"COM2", "COM3", "COM5", "COM256"}));
  EXPECT_EQ(Nastav->Porty->currentText().toStdString(), "COM3");
  EXPECT_EQ(probe.probes, 256);
  EXPECT_EQ(probe.probesOpen, 0);
  EXPECT_EQ(probe.maxProbesOpen, 1) << "a probe handle outlived its step";
  EXPECT_TRUE(Nastav->Porty->hasFocus() || !Nastav->isActiveWindow());
}

TEST_F(Dialog, PresetOutsideTheRangeIsNotListedAndOkShowsTheListError) {
  for (int preset : {0, 300, -1}) {
    Create(false);
    probe.openable = {"COM4"};
    Nastav->PresetPort = preset;
    Nastav->Show();
    EXPECT_EQ(Items(*Nastav), std::vector<std::string>{"COM4"});
    EXPECT_EQ(Nastav->Porty->GetItemIndex(), -1);
    EXPECT_TRUE(Nastav->Porty->currentText().isEmpty());
    BoxRecorder boxes;
    Nastav->OK->click();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"List index out of bounds (-1)"});
    EXPECT_FALSE(dir.exists("QUORL.INI"));
    EXPECT_FALSE(app.Terminated());
    delete Nastav;
    delete main;
    main = nullptr;
  }
}

TEST_F(Dialog, DropDownRebuildsTheListWithoutSelection) {
  Create(false);
  probe.openable = {"COM2", "COM5"};
  Nastav->PresetPort = 3;
  Nastav->Show();
  probe.openable = {"COM5", "COM9"};  // COM2 has gone, COM9 has come
  Nastav->Porty->showPopup();
  EXPECT_EQ(Items(*Nastav), (std::vector<std::string>{"COM3", "COM5", "COM9"}));
  Nastav->Porty->hidePopup();  // closed without a pick
  EXPECT_EQ(Nastav->Porty->GetItemIndex(), -1);
  BoxRecorder boxes;
  Nastav->OK->click();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"List index out of bounds (-1)"});
  EXPECT_FALSE(dir.exists("QUORL.INI"));
}

TEST_F(Dialog, OkStoresThePickedPortShowsTheRestartBoxAndTerminates) {
  Create(false);
  probe.openable = {"COM12"};
  dir.write("QUORL.INI", "[Other]\nKey=1\n");
  Nastav->PresetPort = 1;
  Nastav->Show();
  Nastav->Porty->SetItemIndex(1);
  bool writtenBeforeBox = false;
  BoxRecorder boxes([&](const msgbox::Box&) { writtenBeforeBox = dir.read("QUORL.INI").find("Port=12") != std::string::npos; });
  Nastav->OK->click();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "QUORL");
  EXPECT_EQ(boxes.boxes()[0].icon, msgbox::Icon::Information);
  EXPECT_EQ(boxes.boxes()[0].owner, Nastav);
  EXPECT_EQ(boxes.texts()[0], "Nové nastavení se akceptuje až při novém spuštění programu!");
  EXPECT_TRUE(writtenBeforeBox);
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(dir.read("QUORL.INI"), "[Other]\nKey=1\n[PORT]\nPort=12\n");
}

TEST_F(Dialog, RefusedWriteShowsTheErrorAndKeepsTheDialog) {
  Create(true);
  dir.write("QUORL.INI", "[PORT]\nPort=7\n");
  ASSERT_EQ(::chmod((dir.path() + "/QUORL.INI").c_str(), 0444), 0);
  Nastav->PresetPort = 1;
  Nastav->Show();
  BoxRecorder boxes;
  Nastav->OK->click();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Unable to write to " + dir.path() + "/QUORL.INI."});
  EXPECT_FALSE(app.Terminated());
  EXPECT_TRUE(Nastav->isVisible());
  EXPECT_EQ(dir.read("QUORL.INI"), "[PORT]\nPort=7\n");
}

TEST_F(Dialog, StornoInTheMenuRoleCancelsAndTheProgramGoesOn) {
  Create(false);
  Nastav->PresetPort = 1;
  QTimer::singleShot(0, Nastav, [] { Nastav->Storno->click(); });
  EXPECT_EQ(Nastav->ShowModal(), mrCancel);
  EXPECT_FALSE(app.Terminated());
  EXPECT_FALSE(Nastav->isVisible());
  EXPECT_FALSE(dir.exists("QUORL.INI"));
}

TEST_F(Dialog, OkInTheMenuRoleEndsTheModalLoopWithCancel) {
  Create(false);
  probe.openable = {"COM4"};
  Nastav->PresetPort = 4;
  BoxRecorder boxes;
  QTimer::singleShot(0, Nastav, [] { Nastav->OK->click(); });
  EXPECT_EQ(Nastav->ShowModal(), mrCancel);
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(dir.read("QUORL.INI"), "[PORT]\nPort=4\n");
}

TEST_F(Dialog, StornoInTheStartupRoleEndsTheProgram) {
  Create(true);
  Nastav->PresetPort = 1;
  Nastav->Show();
  Nastav->Storno->click();
  EXPECT_TRUE(app.Terminated());
  EXPECT_FALSE(dir.exists("QUORL.INI"));
}

struct KeyCase {
  bool startupRole;
  Qt::Key key;
  bool terminated;
  const char* file;  // null: not written
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << (c.startupRole ? "start-up role, " : "menu role, ") << (c.key == Qt::Key_Escape ? "Escape" : "Enter"); }

class DialogKeys : public Dialog, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeys, OnThePortList) {
  const KeyCase& c = GetParam();
  Create(c.startupRole);
  probe.openable = {"COM6"};
  Nastav->PresetPort = 6;
  BoxRecorder boxes;
  int result = -1;
  auto press = [&] {
    Nastav->activateWindow();
    Nastav->Porty->setFocus();
    QTest::keyClick(Nastav->Porty, c.key);
  };
  if (c.startupRole) {
    Nastav->Show();
    press();
  } else {
    QTimer::singleShot(0, Nastav, press);
    result = Nastav->ShowModal();
    EXPECT_EQ(result, mrCancel);
  }
  EXPECT_EQ(app.Terminated(), c.terminated);
  if (c.file) EXPECT_EQ(dir.read("QUORL.INI"), c.file);
  else EXPECT_FALSE(dir.exists("QUORL.INI"));
}

INSTANTIATE_TEST_SUITE_P(
    Roles, DialogKeys,
    ::testing::Values(KeyCase{false, Qt::Key_Escape, false, nullptr},
                      KeyCase{true, Qt::Key_Escape, true, nullptr},
                      KeyCase{false, Qt::Key_Return, true, "[PORT]\nPort=6\n"},
                      KeyCase{true, Qt::Key_Return, true, "[PORT]\nPort=6\n"}));

TEST_F(Dialog, CloseRequestInTheStartupRoleEndsTheProgram) {
  Create(true);
  Nastav->PresetPort = 1;
  Nastav->Show();
  Nastav->close();
  EXPECT_TRUE(app.Terminated());
}

TEST_F(Dialog, EveryShowStartsAfresh) {
  Create(false);
  probe.openable = {"COM2", "COM8"};
  for (int preset : {2, 8, 2}) {
    Nastav->PresetPort = preset;
    QTimer::singleShot(0, Nastav, [] { Nastav->Storno->click(); });
    Nastav->ShowModal();
    EXPECT_EQ(Nastav->Porty->currentText().toStdString(), "COM" + std::to_string(preset));
  }
}

TEST_F(Dialog, Layout) {
  Create(false);
  EXPECT_EQ(Nastav->windowTitle().toStdString(), "Nastavení");
  EXPECT_EQ(Nastav->centralWidget()->size(), QSize(253, 59));
  EXPECT_EQ(Nastav->pos(), QPoint(192, 107));
  EXPECT_FALSE(Nastav->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(Nastav->Panel1->geometry(), QRect(0, 0, 169, 57));
  EXPECT_EQ(Nastav->Label1->geometry().topLeft(), QPoint(8, 8));
  EXPECT_TRUE(Nastav->Label1->font().bold());
  EXPECT_EQ(Nastav->Label1->text().toStdString(), "Port:");
  EXPECT_EQ(Nastav->Porty->geometry(), QRect(16, 24, 145, 21));
  EXPECT_FALSE(Nastav->Porty->isEditable());
  EXPECT_EQ(Nastav->OK->geometry(), QRect(176, 0, 75, 25));
  EXPECT_EQ(Nastav->Storno->geometry(), QRect(176, 32, 75, 25));
  EXPECT_EQ(Nastav->OK->text().toStdString(), "OK");
  EXPECT_EQ(Nastav->Storno->text().toStdString(), "Storno");
  EXPECT_TRUE(Nastav->OK->isDefault());
  EXPECT_EQ(Nastav->OK->ModalResult(), 0);
  EXPECT_EQ(Nastav->Storno->ModalResult(), mrCancel);
  EXPECT_EQ(Nastav->OK->iconSize(), QSize(18, 18));
  const QIcon glyph = Nastav->OK->icon();
  EXPECT_FALSE(glyph.pixmap(18, 18, QIcon::Normal).isNull());
  EXPECT_NE(glyph.pixmap(18, 18, QIcon::Normal).toImage(), glyph.pixmap(18, 18, QIcon::Disabled).toImage());
  EXPECT_FALSE(Nastav->Storno->icon().isNull());
  EXPECT_EQ(Nastav->Porty->nextInFocusChain(), Nastav->OK);
  EXPECT_EQ(Nastav->OK->nextInFocusChain(), Nastav->Storno);
}

// "Port:" is bold. The window's face has no bold of its own, so the label is drawn as Windows
// draws a bitmap face in bold: struck twice, one pixel apart, each letter one pixel wider.
TEST_F(Dialog, PortLabelIsDrawnBold) {
  app.Initialize();  // the faces of the real start-up
  Create(false);
  Nastav->setAttribute(Qt::WA_DontShowOnScreen);
  Nastav->Show();
  QLabel* label = Nastav->Label1;
  EXPECT_EQ(label->size(), QSize(28, 13));
  const QRect place = label->geometry().adjusted(-2, -2, 10, 2);
  const ink::Ink got = ink::Taken(
      Nastav->Panel1, place, [label] { label->setText(QString()); },
      [label] { label->setText(QStringLiteral("Port:")); });
  QFont regular = Nastav->font();
  const ink::Ink plain = ink::Text(regular, QStringLiteral("Port:"));
  EXPECT_EQ(got.colours, 1);
  EXPECT_EQ(got.box.height(), plain.box.height());
  EXPECT_EQ(got.box.width(), plain.box.width() + 5);
  EXPECT_GT(got.pixels, plain.pixels * 3 / 2);
}

}  // namespace
