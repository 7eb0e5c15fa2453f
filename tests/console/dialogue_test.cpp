// The adapter dialogue over a pseudo-terminal: the mode choice, sending, and reading a reply
// into the pane, checked against the pane's whole-text rule applied byte by byte.
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <random>

#include "tests/console/fixture.h"
#include "toolkit/memo.h"
#include "toolkit/widgets.h"

namespace {

// The pane's whole-text write: CR LF stays, a lone CR or LF becomes CR LF.
std::string Normalised(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      ++i;
    } else if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// The read command's result as its steps give it: after each byte, the whole text with the
// byte added, written back through the whole-text rule; a NUL adds nothing.
std::string ReadLiterally(std::string pane, const std::string& reply) {
  for (char c : reply)
    if (c != '\0') pane = Normalised(pane + c);
  return pane;
}

class Dialogue : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    Start();
    ASSERT_NE(form->SerialPort, nullptr);
  }
  void Send(const QString& text) {
    form->Edit1->setText(text);
    form->Button2->click();
  }
  // The adapter sends `reply`, then the read command runs until a second of silence.
  void Read(const std::string& reply) {
    if (!reply.empty()) {
      ASSERT_EQ(port.WriteMaster(reply), reply.size());
    }
    form->Button1->click();
  }
};

TEST_F(Dialogue, ModeChoicePutsTheModeNumberIntoTheField) {
  EXPECT_EQ(form->rgMode->ItemIndex(), 0);
  form->rgMode->Button(0)->click();  // already selected: nothing
  EXPECT_TRUE(form->Edit1->text().isEmpty());
  for (int i : {1, 0, 4, 8, 2}) {
    form->Edit1->setText("99 typed");
    form->rgMode->Button(i)->click();
    EXPECT_EQ(form->Edit1->text().toStdString(), "0" + std::to_string(i + 1));
  }
  form->Edit1->setText("0301");
  form->rgMode->Button(2)->click();  // the selected mode again: the typed text stays
  EXPECT_EQ(form->Edit1->text().toStdString(), "0301");
  EXPECT_EQ(port.DrainMaster(std::chrono::milliseconds(50)), "") << "a mode choice sends nothing";
}

struct SendCase {
  const char* field;    // UTF-8, as typed
  const char* bytes;    // what reaches the adapter
  const char* line;     // the pane's line after "Příkaz:", windows-1250
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.field)); }

class Sending : public Dialogue, public ::testing::WithParamInterface<SendCase> {};

TEST_P(Sending, WritesExactlyTheFieldAndRecordsIt) {
  const SendCase& c = GetParam();
  Send(QString::fromUtf8(c.field));
  EXPECT_EQ(port.DrainMaster(std::chrono::milliseconds(100)), c.bytes);
  EXPECT_EQ(Pane(), ansi::FromUtf8("Příkaz:") + c.line + "\r\n");
  EXPECT_TRUE(form->Edit1->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Sending,
    ::testing::Values(SendCase{"01", "01", "01"}, SendCase{"", "", ""},
                      SendCase{" 01 ", " 01 ", " 01 "}, SendCase{"0100", "0100", "0100"},
                      SendCase{"ATZ", "ATZ", "ATZ"},
                      SendCase{"ř€ж", "\xF8\x80?", "\xF8\x80?"}));

TEST_F(Dialogue, ReplyAfterACommand) {
  Send("01");
  Read("41 00\r\n");
  EXPECT_EQ(Pane(), ansi::FromUtf8("Příkaz:") + "01\r\n41 00\r\n\r\n")
      << "CR and LF are a line break each";
}

TEST_F(Dialogue, ReplyWithoutLineEndIsContinuedAfterTheNextCommand) {
  Send("01");
  Read("ABC");
  Send("02");
  Read("XY\r");
  EXPECT_EQ(Pane(), ansi::FromUtf8("Příkaz:") + "01\r\nABC\r\n" + ansi::FromUtf8("Příkaz:") + "02XY\r\n");
}

TEST_F(Dialogue, ReadWithoutReplyChangesNothing) {
  Send("01");
  const std::string before = Pane();
  Read("");
  EXPECT_EQ(Pane(), before);
}

TEST_F(Dialogue, BytesSentBeforeTheReadAreShownFirst) {
  ASSERT_EQ(port.WriteMaster("EARLY "), 6u);
  QTest::qWait(50);
  Send("01");
  Read("LATE");
  EXPECT_EQ(Pane(), ansi::FromUtf8("Příkaz:") + "01\r\nEARLY LATE");
}

TEST_F(Dialogue, NulBytesAreDroppedAndEveryOtherByteKept) {
  std::string reply;
  for (int b = 0; b < 256; ++b) reply += static_cast<char>(b);
  Read(reply);
  EXPECT_EQ(Pane(), ReadLiterally("", reply));
  std::string kept;
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') kept += static_cast<char>(b);
  std::string pane = Pane();
  pane.erase(std::remove_if(pane.begin(), pane.end(), [](char c) { return c == '\r' || c == '\n'; }),
             pane.end());
  EXPECT_EQ(pane, kept);
}

// Random replies of line ends, NULs and text give what the byte-by-byte rule gives,
// starting from a pane that ends with and without a line break.
TEST_F(Dialogue, BatchedReadMatchesTheByteByByteRule) {
  std::mt19937 random(20091601);
  const char alphabet[] = {'\r', '\n', '\0', 'a', 'B', ' ', '\xF8', '='};
  for (const char* start : {"", "x", "x\r\n"}) {
    std::string reply;
    for (int i = 0; i < 3000; ++i) reply += alphabet[random() % sizeof alphabet];
    form->Memo1->Lines().SetTextStr(start);
    Read(reply);
    EXPECT_EQ(Pane(), ReadLiterally(start, reply)) << "start \"" << start << '"';
  }
}

// Calls `onPaint` with the pane's whole text each time the pane is painted.
class PaintWatch : public QObject {
 public:
  PaintWatch(TMemo* pane, std::function<void(const std::string&)> onPaint)
      : pane_(pane), onPaint_(std::move(onPaint)) {
    pane_->viewport()->installEventFilter(this);
  }
  ~PaintWatch() override { pane_->viewport()->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) onPaint_(pane_->Lines().GetTextStr());
    return false;
  }

 private:
  TMemo* pane_;
  std::function<void(const std::string&)> onPaint_;
};

// The reply is on screen while the command still waits for more: as soon as the pane shows
// the whole reply, the adapter sends one byte more, which the same read must still take.
TEST_F(Dialogue, ReplyIsShownBeforeTheReadEnds) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  using namespace std::string_literals;
  for (const std::string& reply : {"41 0C 1A F8\r"s, "\0"s, "A\0\0\r\n>"s}) {
    form->Memo1->Lines().SetTextStr("x");
    const std::string shown = ReadLiterally("x", reply);
    bool sent = false;
    PaintWatch watch(form->Memo1, [&](const std::string& text) {
      if (!sent && text == shown && shown != "x") sent = port.WriteMaster("!") == 1;
    });
    Read(reply);
    EXPECT_EQ(Pane(), ReadLiterally("x", reply + (shown != "x" ? "!" : "")))
        << ::testing::PrintToString(reply);
  }
}

TEST_F(Dialogue, PaneRefusingTheTextLosesThatByteAndLeavesTheRestQueued) {
  const std::size_t cap = TMemoStrings::kCapacity;
  std::string big(cap - 3, 'a');
  for (std::size_t i = 80; i < big.size(); i += 82) big.replace(i, 2, "\r\n");
  form->Memo1->Lines().SetTextStr(big);
  const std::string before = Pane();
  ASSERT_EQ(before.size(), cap - 3);
  // "xy" fits, the CR (two bytes) does not: it is lost, "zw" stays in the queue.
  Read("xy\rzw");
  ASSERT_EQ(boxes.texts(), std::vector<std::string>{"Text exceeds memo capacity."});
  EXPECT_EQ(Pane(), before + "xy");
  AnsiString rest;
  EXPECT_EQ(form->SerialPort->Read(rest, 2), 2);
  EXPECT_EQ(rest, "zw");
}

}  // namespace
