// The main window's life cycle: the port's set-up at creation, the caption, the port
// settings dialog in its place when the port does not open, and a layout that cannot load.
#include <QApplication>
#include <QTimer>

#include "console/startup.h"
#include "tests/console/fixture.h"
#include "toolkit/widgets.h"

namespace {

// The fake's log, each SetCommState with the line values it wrote and each SetCommTimeouts
// with the five time-outs.
std::vector<std::string> CallsWithValues(const RecordingComm& rec) {
  std::vector<std::string> calls;
  std::size_t states = 0, timeouts = 0;
  for (const std::string& line : rec.log) {
    std::string call = line;
    if (line.starts_with("SetCommState")) {
      const comm::DCB& d = rec.statesSet.at(states++);
      call += " baud=" + std::to_string(d.BaudRate) + " parity=" + std::to_string(d.Parity) +
              " stop=" + std::to_string(d.StopBits) + " bits=" + std::to_string(d.ByteSize) +
              " abort=" + std::to_string(d.fAbortOnError);
    } else if (line.starts_with("SetCommTimeouts")) {
      const comm::COMMTIMEOUTS& t = rec.timeoutsSet.at(timeouts++);
      for (uint32_t ms : {t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                          t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant})
        call += " " + std::to_string(ms);
    }
    calls.push_back(call);
  }
  return calls;
}

TEST_F(MainWindow, SetsUpThePortInOrderAndNamesItInTheCaption) {
  TMainForm::CommLayer = &rec;
  Start();
  const std::vector<std::string> expected = {
      "Open COM7",
      "GetCommState 42", "SetCommState 42 baud=115200 parity=2 stop=2 bits=7 abort=0",
      "GetCommState 42", "SetCommState 42 baud=9600 parity=2 stop=2 bits=7 abort=0",
      "GetCommState 42", "SetCommState 42 baud=9600 parity=0 stop=2 bits=7 abort=0",
      "GetCommState 42", "SetCommState 42 baud=9600 parity=0 stop=0 bits=7 abort=0",
      "GetCommState 42", "SetCommState 42 baud=9600 parity=0 stop=0 bits=8 abort=0",
      "SetupComm 42 16000 50",
      "GetCommTimeouts 42", "SetCommTimeouts 42 0 6 7 8 9",
      "GetCommTimeouts 42", "SetCommTimeouts 42 0 0 7 8 9",
      "GetCommTimeouts 42", "SetCommTimeouts 42 0 0 1000 8 9",
      "GetCommTimeouts 42", "SetCommTimeouts 42 0 0 1000 2 9",
      "GetCommTimeouts 42", "SetCommTimeouts 42 0 0 1000 2 0",
      "EscapeCommFunction 42 3", "EscapeCommFunction 42 6"};
  EXPECT_EQ(CallsWithValues(rec), expected);
  EXPECT_TRUE(rec.dcb.fOutxCtsFlow) << "members the console does not set stay as the driver has them";
  EXPECT_EQ(rec.dcb.XonChar, 0x11);
  EXPECT_EQ(form->Caption(), "OBDII-diagnostika automobilu (COM7)");
  EXPECT_EQ(app.MainForm(), form);
  ASSERT_NE(Nastav, nullptr);
  EXPECT_FALSE(Nastav->isVisible());
  EXPECT_TRUE(boxes.boxes().empty());
  ASSERT_NE(form->SerialPort, nullptr);
  EXPECT_EQ(form->SerialPort->PortNumber, 7);
  delete form;  // the main window's destruction closes the port
  EXPECT_EQ(rec.log.back(), "CloseHandle 42");
}

struct PortCase {
  const char* settings;  // null: no settings file
  int port;
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << (c.settings ? ::testing::PrintToString(std::string(c.settings)) : "no file"); }

class SettingsValue : public MainWindow, public ::testing::WithParamInterface<PortCase> {};

TEST_P(SettingsValue, ChoosesThePort) {
  if (GetParam().settings) dir.write("QUORL.INI", GetParam().settings);
  else ::unlink((dir.path() + "/QUORL.INI").c_str());
  TMainForm::CommLayer = &rec;
  Start();
  EXPECT_EQ(rec.log.at(0), "Open COM" + std::to_string(GetParam().port));
  EXPECT_EQ(form->Caption(), "OBDII-diagnostika automobilu (COM" + std::to_string(GetParam().port) + ")");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsValue,
    ::testing::Values(PortCase{nullptr, 1}, PortCase{"[PORT]\nPort=007\n", 7},
                      PortCase{"[PORT]\nPort=0x0A\n", 10}, PortCase{"[PORT]\nPort=abc\n", 1},
                      PortCase{"[PORT]\nPort=-5\n", -5}, PortCase{"[OTHER]\nPort=3\n", 1},
                      PortCase{"[port]\nport=12\n", 12}));

TEST_F(MainWindow, PortThatDoesNotOpenPutsTheDialogInItsPlace) {
  rec.openFails = true;
  TMainForm::CommLayer = &rec;
  Start();
  ASSERT_NE(Nastav, nullptr);
  EXPECT_EQ(app.MainForm(), static_cast<TForm*>(Nastav));
  EXPECT_TRUE(Nastav->isVisible());
  EXPECT_EQ(Nastav->PresetPort, 1);
  EXPECT_EQ(Nastav->Porty->currentText().toStdString(), "COM1") << "listed and selected though it cannot be opened";
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->Caption(), "MainForm");
  EXPECT_EQ(form->SerialPort, nullptr);
  EXPECT_TRUE(boxes.boxes().empty()) << "the port's failure is not shown";
  int dialogs = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) dialogs += qobject_cast<TNastav*>(w) != nullptr;
  EXPECT_EQ(dialogs, 1) << "exactly one dialog";
  // Run shows the main form, the dialog, and nothing else; Storno ends the program.
  bool mainShown = true;
  QTimer::singleShot(0, Nastav, [&] {
    mainShown = form->isVisible();
    Nastav->Storno->click();
  });
  app.Run();
  EXPECT_FALSE(mainShown);
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(dir.read("QUORL.INI"), "[PORT]\nPort=7\n");
}

TEST_F(MainWindow, RealPortOnAPseudoTerminalOpensAndIsFreeAfterwards) {
  Start();
  ASSERT_NE(form->SerialPort, nullptr) << "the link to the pseudo-terminal did not open";
  const termios t = port.SlaveTermios();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB));
  {
    EXPECT_THROW(TSerial second(7), Exception) << "the port is held";
  }
  delete form;
  TSerial again(7);
  EXPECT_EQ(again.PortNumber, 7);
}

TEST_F(MainWindow, LayoutThatCannotLoadEndsTheStartWithOneBox) {
  const std::vector<uint8_t> damaged = {'B', 'D', 'O', 'X', 1, 0, 0, 0, 0, 0, 0, 0};
  TMainForm::LayoutObjectData = &damaged;
  const int code = WinMain(app);
  TMainForm::LayoutObjectData = nullptr;
  EXPECT_EQ(code, 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.texts()[0], "Invalid stream format.");
  EXPECT_EQ(boxes.boxes()[0].caption, "Rizovivuzov UDEVI");
  EXPECT_EQ(boxes.boxes()[0].icon, msgbox::Icon::Stop);
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_EQ(Nastav, nullptr);
  EXPECT_EQ(app.MainForm(), nullptr);
}

}  // namespace
