// The adapter dialogue: the mode choice, sending a command and reading the reply.
#include <QElapsedTimer>
#include <algorithm>
#include <string_view>

#include "console/hlform.h"
#include "toolkit/memo.h"
#include "toolkit/widgets.h"

namespace {

// Reply bytes on their way into the pane. Each byte is added as the pane's whole-text write
// would add it after the byte (a CR or an LF is a line break of its own, a NUL adds nothing),
// but the pane takes them in batches, so a byte costs the same whatever the pane holds.
class ReplyBatch {
 public:
  // The pane takes no input while the command runs, so its length changes only here.
  explicit ReplyBatch(TMemoStrings& lines) : lines_(lines), length_(lines.TextLength()) {}

  std::size_t Size() const { return pending_.size(); }

  // Whether `count` more bytes certainly fit in the pane, each line break taking two.
  bool Fits(std::size_t count) const { return length_ + pending_.size() + 2 * count <= TMemoStrings::kCapacity; }

  // Adds one byte read (NUL adds nothing). When the pane could not hold it, the bytes before
  // it go in and the pane's refusal is raised: the byte is lost.
  void Add(char byte) {
    if (byte == '\0') return;
    const bool lineBreak = byte == '\r' || byte == '\n';
    const std::size_t grows = lineBreak ? 2 : 1;
    if (length_ + pending_.size() + grows > TMemoStrings::kCapacity) {
      Flush();
      throw EInvalidOperation("Text exceeds memo capacity");
    }
    if (lineBreak) pending_ += "\r\n";
    else pending_ += byte;
  }

  // Adds bytes that Fits() has let in, as Add() adds each of them.
  void AddFitting(const AnsiString& bytes) {
    constexpr std::string_view kSpecial("\r\n\0", 3);
    std::size_t from = 0;
    for (;;) {
      const std::size_t at = bytes.find_first_of(kSpecial, from);
      pending_.append(bytes, from, at == AnsiString::npos ? AnsiString::npos : at - from);
      if (at == AnsiString::npos) return;
      if (bytes[at] != '\0') pending_ += "\r\n";
      from = at + 1;
    }
  }

  void Flush() {
    if (pending_.empty()) return;
    std::string batch;
    batch.swap(pending_);
    lines_.AppendText(batch);
    length_ = lines_.TextLength();
  }

 private:
  TMemoStrings& lines_;
  std::size_t length_;
  std::string pending_;
};

// Larger batches cost less per byte; this one still shows a burst arriving in steps.
constexpr std::size_t kBatchBytes = 64 * 1024;
// A byte read waits at most this long for the screen.
constexpr qint64 kShowMs = 50;

void ShowPaneEnd(TMemo* pane) {
  pane->moveCursor(QTextCursor::End);
  pane->ensureCursorVisible();
}

}  // namespace

void TMainForm::rgModeClick(QObject*) {
  const int i = rgMode->ItemIndex();
  if (i >= 0 && i <= 8) ::SetText(Edit1, "0" + std::to_string(i + 1));
}

void TMainForm::Button2Click(QObject*) {
  const AnsiString command = ::GetText(Edit1);
  SerialPort->Write(command);
  Memo1->Lines().Add(ansi::FromUtf8("Příkaz:") + ::GetText(Edit1));
  ::SetText(Edit1, "");
}

// Takes the reply byte by byte until the reads have waited the read time-out without a byte.
// The window handles no input meanwhile; the pane is redrawn as the bytes come in. While bytes
// wait for the screen, a read waits only until they are due, and the time it waited in vain
// counts towards the time-out. Bytes already in the port's queue are taken in one read, as
// reads of one byte each would take them without waiting, unless the pane might refuse one
// of them (the bytes after a refused one must stay in the queue).
void TMainForm::Button1Click(QObject*) {
  ReplyBatch batch(Memo1->Lines());
  const auto show = [&] {
    batch.Flush();
    ShowPaneEnd(Memo1);
    Memo1->repaint();
  };
  QElapsedTimer unshown;  // since the oldest byte not on screen was read
  AnsiString byte;
  AnsiString bytes;
  uint32_t ready = 0;   // bytes known to wait in the port's queue
  uint32_t waited = 0;  // milliseconds waited in vain since the last byte
  for (;;) {
    if (ready == 0) ready = SerialPort->QueuedBytes();
    if (batch.Size() >= kBatchBytes || (batch.Size() > 0 && unshown.elapsed() >= kShowMs)) show();
    int got = 0;
    if (ready > 1 && batch.Fits(ready)) {
      got = SerialPort->ReadBytes(bytes, static_cast<int>(ready));
      if (got == 0) break;
      waited = 0;
      ready -= std::min(ready, static_cast<uint32_t>(got));
      if (batch.Size() == 0) unshown.restart();
      batch.AddFitting(bytes);
      continue;
    }
    if (ready > 0 || (batch.Size() == 0 && waited == 0)) {
      got = SerialPort->Read(byte, 1);
      if (got == 0) break;
    } else {
      uint32_t limit = kReadTimeoutMs - waited;
      if (batch.Size() > 0)
        limit = std::min<uint32_t>(limit, static_cast<uint32_t>(std::max<qint64>(1, kShowMs - unshown.elapsed())));
      got = SerialPort->ReadWithin(byte, 1, limit);
      if (got == 0) {
        waited += limit;
        if (waited >= kReadTimeoutMs) break;
        show();
        continue;
      }
    }
    waited = 0;
    if (ready > 0) --ready;
    if (batch.Size() == 0) unshown.restart();
    batch.Add(byte.empty() ? '\0' : byte[0]);
  }
  batch.Flush();
  ShowPaneEnd(Memo1);
}
