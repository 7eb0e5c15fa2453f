// The editor pane and its line list.
//
// The line model is the widget's own layout: a block of the document (one line of the text)
// shows as the lines of its QTextLayout, and the document keeps the number of visual lines of
// every block, so that line i is found in O(log n). Laying a block out costs far more than
// anything else here, and Qt lays out lazily, leaving a changed block with a stale line count.
// So after every change the changed blocks are counted at once: a block that is certainly
// narrower than the pane (the sum of its characters' widths, with a margin) is given one line
// without a layout; any other block is laid out.
#include "toolkit/memo.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <string_view>

namespace {

constexpr int kMaxLineLength = 4096;  // a line reads as at most this many characters
constexpr char16_t kParagraph = 0x2029;

// Blocks longer than this are always laid out (far wider than any pane in practice).
constexpr int kLongestCheckedBlock = 1024;
// Safety margin of the width check: kerning and rounding may make a line a little wider
// than the sum of its characters.
constexpr double kMarginPixels = 2.0;
constexpr double kMarginPerCharacter = 0.25;

std::string_view UpToNul(const AnsiString& text) {
  const std::string_view view(text);
  return view.substr(0, view.find('\0'));
}

// Every CR LF, lone CR and lone LF as CR LF.
AnsiString NormaliseBreaks(std::string_view text) {
  AnsiString out;
  out.reserve(text.size() + text.size() / 16 + 2);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t brk = text.find_first_of("\r\n", i);
    if (brk == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, brk - i));
    out += "\r\n";
    i = brk + 1;
    if (text[brk] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  return out;
}

// What the pane can hold of a typed or pasted text: windows-1250 characters ("?" for the
// others), and with `dropNul` no NUL.
QString Representable(const QString& text, bool dropNul) {
  AnsiString bytes = ansi::Encode(text);
  if (dropNul) bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
  return ansi::Decode(bytes);
}

}  // namespace

// ---- TMemoStrings -------------------------------------------------------------------------

int TMemoStrings::GetCount() {
  memo_.UpdateLines();
  const QTextDocument* doc = memo_.document();
  int count = doc->lineCount();
  if (doc->lastBlock().length() == 1) --count;  // an empty last line does not count
  return count;
}

AnsiString TMemoStrings::Get(int index) {
  if (index < 0 || index >= GetCount()) return {};
  const QTextBlock block = memo_.document()->findBlockByLineNumber(index);
  return memo_.LineText(block, index - block.firstLineNumber());
}

AnsiString TMemoStrings::GetTextStr() const {
  const QTextDocument* doc = memo_.document();
  const QString raw = doc->toRawText();
  AnsiString out;
  out.reserve(TextLength());
  for (const QChar ch : raw) {
    const char16_t code = ch.unicode();
    if (code == kParagraph) {
      out += "\r\n";
    } else {
      const int byte = ansi::FromUnicode(code);
      out += byte < 0 ? '?' : static_cast<char>(byte);
    }
  }
  return out;
}

void TMemoStrings::SetTextStr(const AnsiString& text) {
  const AnsiString normalised = NormaliseBreaks(UpToNul(text));
  if (normalised.size() == TextLength() && normalised == GetTextStr()) return;
  if (normalised.size() > kCapacity) throw EInvalidOperation("Text exceeds memo capacity");
  memo_.NoteRuns(normalised, true);
  memo_.UpdateLines();  // wrap at the right width before the new text is counted
  memo_.setPlainText(ansi::Decode(normalised));
}

int TMemoStrings::Add(const AnsiString& line) {
  const int index = GetCount();
  const QTextDocument* doc = memo_.document();
  const AnsiString body = NormaliseBreaks(UpToNul(line));
  const bool atLineStart = doc->isEmpty() || doc->lastBlock().length() == 1;
  AnsiString insert = atLineStart ? body + "\r\n" : "\r\n" + body;
  const std::size_t length = TextLength();
  const std::size_t room = length < kCapacity ? kCapacity - length : 0;
  if (insert.size() > room) {
    insert.resize(room);
    if (!insert.empty() && insert.back() == '\r') insert.pop_back();
  }
  if (!insert.empty()) memo_.InsertAtEnd(insert);
  QTextCursor caret = memo_.textCursor();
  caret.movePosition(QTextCursor::End);
  memo_.setTextCursor(caret);
  return index;
}

AnsiString TMemoStrings::LastLine() {
  memo_.SyncWrapWidth();
  memo_.CheckTextSettings();
  if (memo_.pending_ && !memo_.allStale_) memo_.OnContentsChanged();
  if (memo_.lastLineRevision_ != memo_.revision_) {
    const QTextBlock block = memo_.LastTextBlock();
    AnsiString line;
    if (block.isValid()) {
      memo_.CountLines(block);
      line = memo_.LineText(block, std::max(0, block.layout()->lineCount() - 1));
    }
    memo_.lastLine_ = std::move(line);
    memo_.lastLineRevision_ = memo_.revision_;
  }
  return memo_.lastLine_;
}

void TMemoStrings::AppendText(const AnsiString& text) {
  // The pane's text never ends with a lone CR, so the joined text normalises to the current
  // text followed by the added text normalised on its own.
  const AnsiString added = NormaliseBreaks(UpToNul(text));
  if (added.empty()) return;
  if (TextLength() + added.size() > kCapacity)
    throw EInvalidOperation("Text exceeds memo capacity");
  memo_.UpdateLines();
  memo_.InsertAtEnd(added);
}

std::size_t TMemoStrings::TextLength() const {
  const QTextDocument* doc = memo_.document();
  // Each block separator is one character of the document and CR LF in the text.
  return static_cast<std::size_t>(doc->characterCount() - 1) +
         static_cast<std::size_t>(doc->blockCount() - 1);
}

// ---- TMemo --------------------------------------------------------------------------------

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  QTextDocument* doc = document();
  connect(doc, &QTextDocument::contentsChange, this, &TMemo::OnContentsChange);
  connect(doc, &QTextDocument::contentsChanged, this, &TMemo::OnContentsChanged);
}

TMemo::~TMemo() { disconnect(document(), nullptr, this, nullptr); }

void TMemo::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::InsertLineSeparator)) {
    // Shift+Enter would insert a line separator, which is no CR LF: make it a plain Enter.
    QKeyEvent enter(event->type(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                    event->isAutoRepeat(), static_cast<quint16>(event->count()));
    QPlainTextEdit::keyPressEvent(&enter);
    event->setAccepted(enter.isAccepted());
    return;
  }
  const QString text = Representable(event->text(), false);
  if (text == event->text()) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                 event->nativeVirtualKey(), event->nativeModifiers(), text, event->isAutoRepeat(),
                 static_cast<quint16>(event->count()));
  QPlainTextEdit::keyPressEvent(&copy);
  event->setAccepted(copy.isAccepted());
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
  const QString text = Representable(event->commitString(), true);
  if (text == event->commitString()) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent copy(event->preeditString(), event->attributes());
  copy.setCommitString(text, event->replacementStart(), event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&copy);
  event->setAccepted(copy.isAccepted());
}

// Pasted and dropped text arrives as plain text that the pane can hold, cut to the room left.
void TMemo::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  AnsiString bytes = ansi::Encode(source->text());
  bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
  bytes = NormaliseBreaks(bytes);
  const QString selected = textCursor().selectedText();
  const std::size_t freed =
      static_cast<std::size_t>(selected.size() + selected.count(QChar(kParagraph)));
  const std::size_t length = lines_.TextLength() - std::min(freed, lines_.TextLength());
  const std::size_t room = length < TMemoStrings::kCapacity ? TMemoStrings::kCapacity - length : 0;
  if (bytes.size() > room) {
    bytes.resize(room);
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  }
  NoteRuns(bytes, false);
  QMimeData clean;
  clean.setText(ansi::Decode(bytes));
  QPlainTextEdit::insertFromMimeData(&clean);
}

// Called for the viewport's resize events (the widget's own are taken by the scroll area).
void TMemo::resizeEvent(QResizeEvent* event) {
  const int width = viewport()->width();
  if (width == layoutWidth_) {
    // The document already wraps at this width; a relayout would only drop every line count.
    QResizeEvent kept(event->size(), QSize(event->size().width(), event->oldSize().height()));
    QPlainTextEdit::resizeEvent(&kept);
    return;
  }
  QResizeEvent changed(event->size(), QSize(-1, -1));
  QPlainTextEdit::resizeEvent(&changed);
  layoutWidth_ = width;
  ForgetLineCounts();
}

void TMemo::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) ForgetLineCounts();
}

void TMemo::SyncWrapWidth() {
  ensurePolished();
  // A hidden widget gets no resize events: its viewport keeps whatever size it had, and the
  // document wraps at that. Deliver them: the widget's lays the viewport out as a shown
  // widget's is, the viewport's makes the document wrap at the viewport's width.
  const QRect wanted = contentsRect().marginsRemoved(viewportMargins());
  if (!isVisible() && viewport()->geometry() != wanted) {
    QResizeEvent event(size(), size());
    QCoreApplication::sendEvent(this, &event);
  }
  if (viewport()->width() != layoutWidth_) {
    QResizeEvent event(viewport()->size(), viewport()->size());
    QCoreApplication::sendEvent(viewport(), &event);
  }
}

void TMemo::CheckTextSettings() {
  const QTextDocument* doc = document();
  const QFont font = doc->defaultFont();
  const QTextOption option = doc->defaultTextOption();
  if (widthsValid_ && font == widthsFont_ && option.wrapMode() == widthsWrap_ &&
      option.tabStopDistance() == widthsTab_)
    return;
  widthsFont_ = font;
  widthsWrap_ = option.wrapMode();
  widthsTab_ = option.tabStopDistance();
  widthsValid_ = true;

  const QFontMetricsF metrics(font, viewport());
  for (int b = 0; b < 256; ++b) {
    const QString ch(QChar(ansi::ToUnicode(static_cast<unsigned char>(b))));
    if (b == 0 || b == '\r' || b == '\n') {
      widths_[b] = -1;
    } else if (b == '\t') {
      widths_[b] = widthsTab_;  // a tab reaches at most the next tab stop
    } else {
      widths_[b] = metrics.horizontalAdvance(ch);
      // A character that ends a line by itself is never counted without a layout.
      QTextLayout probe(QStringLiteral("x") + ch + QStringLiteral("x"), font, viewport());
      probe.setTextOption(option);
      probe.beginLayout();
      for (QTextLine line = probe.createLine(); line.isValid(); line = probe.createLine())
        line.setLineWidth(1e6);
      probe.endLayout();
      if (probe.lineCount() != 1) widths_[b] = -1;
    }
  }
  ForgetLineCounts();
}

void TMemo::ForgetLineCounts() {
  allStale_ = true;
  pending_ = false;
  ++revision_;
}

void TMemo::UpdateLines() {
  SyncWrapWidth();
  CheckTextSettings();
  QTextDocument* doc = document();
  if (allStale_) {
    CountLines(doc->firstBlock(), doc->lastBlock());
    allStale_ = false;
    pending_ = false;
  } else if (pending_) {
    OnContentsChanged();
  }
}

void TMemo::OnContentsChange(int from, int removed, int added) {
  const int end = from + removed + added;
  if (pending_) {
    // Several changes before the blocks were counted (clearing and inserting the whole text
    // is two): count a range that holds them all. A later insertion may have moved the
    // earlier range by at most `added`; a removal only moves it towards the start.
    pendingFrom_ = std::min(pendingFrom_, from);
    pendingEnd_ = std::max(pendingEnd_ + added, end);
  } else {
    pendingFrom_ = from;
    pendingEnd_ = end;
  }
  pending_ = true;
  ++revision_;
}

// Runs after the document layout has taken the change (it cleared or redid the changed
// blocks), so the changed blocks can be counted now.
void TMemo::OnContentsChanged() {
  if (!pending_ || allStale_) return;
  // While the wrap width is not the pane's, counting is wasted: the next read recounts all.
  if (viewport()->width() != layoutWidth_ ||
      (!isVisible() && viewport()->geometry() != contentsRect().marginsRemoved(viewportMargins())))
    return;
  pending_ = false;
  const QTextDocument* doc = document();
  QTextBlock first = doc->findBlock(pendingFrom_);
  QTextBlock last = doc->findBlock(std::max(0, pendingEnd_ - 1));
  if (!first.isValid()) first = doc->lastBlock();
  if (!last.isValid() || last.blockNumber() < first.blockNumber()) last = doc->lastBlock();
  CountLines(first, last);
}

void TMemo::CountLines(const QTextBlock& first, const QTextBlock& last) {
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    CountLines(block);
    if (block == last) break;
  }
}

void TMemo::CountLines(const QTextBlock& block) {
  // The width check comes first: asking for a block's layout creates one, and most blocks
  // never need it.
  if (FitsInOneLine(block)) {
    QTextBlock b = block;
    if (b.lineCount() != 1) b.setLineCount(1);
  } else {
    // Lays the block out unless it has a layout at the current width and font already.
    static_cast<QPlainTextDocumentLayout*>(document()->documentLayout())->ensureBlockLayout(block);
  }
}

bool TMemo::FitsInOneLine(const QTextBlock& block) const {
  const int length = block.length() - 1;
  if (length == 0) return true;
  if (length > kLongestCheckedBlock) return false;
  const double available = layoutWidth_ - 2 * document()->documentMargin();
  const double limit = available - kMarginPixels - kMarginPerCharacter * length;
  double sum = 0;
  for (const QChar ch : block.text()) {
    const int byte = ansi::FromUnicode(ch.unicode());
    if (byte < 0 || widths_[byte] < 0) return false;
    sum += widths_[byte];
    if (sum > limit) return false;
  }
  return true;
}

AnsiString TMemo::LineText(const QTextBlock& block, int line) const {
  const int textLength = block.length() - 1;
  int start = 0;
  int length = textLength;
  const QTextLayout* layout = block.layout();
  if (layout->lineCount() > 0) {
    const QTextLine l = layout->lineAt(line);
    if (!l.isValid()) return {};
    start = l.textStart();
    length = std::min(l.textLength(), textLength - start);
  }
  length = std::min(length, kMaxLineLength);
  if (length <= 0) return {};
  QTextCursor cursor(document());
  cursor.setPosition(block.position() + start);
  cursor.setPosition(block.position() + start + length, QTextCursor::KeepAnchor);
  return ansi::Encode(cursor.selectedText());
}

// The block of the last line: the last block, or the one before it when the text ends with a
// line break. Invalid when that block is empty too.
QTextBlock TMemo::LastTextBlock() const {
  QTextBlock block = document()->lastBlock();
  if (block.length() == 1 && block.previous().isValid()) block = block.previous();
  return block.length() > 1 ? block : QTextBlock();
}

void TMemo::NoteRuns(const AnsiString& text, bool fresh) {
  if (fresh) {
    runAtEnd_ = 0;
    longRun_ = false;
  }
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      runAtEnd_ = 0;
    } else if (++runAtEnd_ > kLongRun) {
      longRun_ = true;
    }
  }
  const QTextOption::WrapMode mode =
      longRun_ ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
  if (wordWrapMode() != mode) setWordWrapMode(mode);
}

void TMemo::InsertAtEnd(const AnsiString& text) {
  NoteRuns(text, false);
  QTextDocument* doc = document();
  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);  // also ends the history
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();  // one change for the document's layout and signals, not one a line
  cursor.insertText(ansi::Decode(text));
  cursor.endEditBlock();
  doc->setUndoRedoEnabled(undo);
}
