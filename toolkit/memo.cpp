// The editor pane and its line list.
//
// The line model is the widget's own layout: a block of the document (a line of the text, or
// a piece of a long one) shows as the lines of its layout, and the document keeps the number
// of visual lines of every block, so that line i is found in O(log n). Laying a block out
// costs far more than anything else here, and Qt lays out lazily, leaving a changed block with
// a stale line count. So after every change the changed blocks are counted at once: a block
// that is certainly narrower than the pane (the sum of its characters' widths, with a margin)
// is given one line without a layout; any other block is laid out apart, with the document's
// font, options and width, so that only the blocks on screen keep a layout of their own.
//
// A long line that grows at the end of the text is cut into blocks of at least kPieceLength
// characters at the start of a wrapped piece: a block's layout then depends only on its own
// text, so the pieces wrap exactly as the whole line would, and an addition lays out only the
// last piece and what is added. Such a block carries kContinuesLine in its block format; the
// format, unlike other block data, survives undo and redo of the user's edits.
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
#include <climits>
#include <malloc.h>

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

// A block added to beyond kLongestBlock characters is cut into pieces of at least kPieceLength.
constexpr int kPieceLength = 1024;
constexpr int kLongestBlock = 2048;
constexpr int kContinuesLine = QTextFormat::UserProperty + 1;

// Cuts `text` to the room that a pane holding `length` bytes has left, never between the CR
// and the LF of a line break.
void CutToRoom(AnsiString& text, std::size_t length) {
  constexpr std::size_t kCapacity = TMemoStrings::kCapacity;
  const std::size_t room = length < kCapacity ? kCapacity - length : 0;
  if (text.size() <= room) return;
  text.resize(room);
  if (!text.empty() && text.back() == '\r') text.pop_back();
}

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
  if (doc->lastBlock().length() == 1 && !TMemo::ContinuesLine(doc->lastBlock()))
    --count;  // an empty last line does not count
  return count;
}

AnsiString TMemoStrings::Get(int index) {
  if (index < 0 || index >= GetCount()) return {};
  const QTextBlock block = memo_.document()->findBlockByLineNumber(index);
  return memo_.LineText(block, index - block.firstLineNumber());
}

AnsiString TMemoStrings::GetTextStr() const {
  const QTextDocument* doc = memo_.document();
  QString raw = doc->toRawText();
  if (memo_.ContinuingBlocks() > 0) {
    // The break before a block that continues a line is no line break.
    for (QTextBlock block = doc->firstBlock().next(); block.isValid(); block = block.next())
      if (TMemo::ContinuesLine(block)) raw[block.position() - 1] = QChar(0);
    raw.remove(QChar(0));
  }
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
  const std::size_t before = TextLength();
  if (normalised.size() == before && normalised == GetTextStr()) return;
  if (normalised.size() > kCapacity) throw EInvalidOperation("Text exceeds memo capacity");
  memo_.ReplaceText(normalised);
  // The old document's many small blocks go back to the allocator, which keeps them unless
  // asked: hand a large text's memory back to the system.
  if (before > normalised.size() + (1u << 20)) malloc_trim(0);
}

int TMemoStrings::Add(const AnsiString& line) {
  const int index = GetCount();
  const QTextDocument* doc = memo_.document();
  const AnsiString body = NormaliseBreaks(UpToNul(line));
  const bool atLineStart = doc->isEmpty() || doc->lastBlock().length() == 1;
  AnsiString insert = atLineStart ? body + "\r\n" : "\r\n" + body;
  CutToRoom(insert, TextLength());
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
      line = memo_.LineText(block, std::max(0, block.lineCount() - 1));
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
  // Each block separator is one character of the document and CR LF in the text, or nothing
  // before a block that continues a line.
  return static_cast<std::size_t>(doc->characterCount() - 1) +
         static_cast<std::size_t>(doc->blockCount() - 1) - 2 * memo_.ContinuingBlocks();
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
  QTextCursor caret = textCursor();
  const int firstBlock = caret.document()->findBlock(caret.selectionStart()).blockNumber();
  if (continuing_ && !caret.hasSelection()) {
    // The break between two pieces of a line holds no character: delete the one beyond it.
    const QTextBlock block = caret.block();
    if (event->key() == Qt::Key_Backspace && caret.atBlockStart() && ContinuesLine(block)) {
      caret.movePosition(QTextCursor::PreviousCharacter);
      setTextCursor(caret);
    } else if (event->matches(QKeySequence::Delete) && caret.atBlockEnd() && ContinuesLine(block.next())) {
      caret.movePosition(QTextCursor::NextCharacter);
      setTextCursor(caret);
    }
  }
  // A break typed inside a piece of a long line ends the line there.
  struct Marked {
    TMemo* memo;
    int first;
    ~Marked() {
      if (first >= 0) memo->MarkUserBreaks(first, memo->textCursor().blockNumber());
    }
  } marked{this, event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ? firstBlock : -1};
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
  CutToRoom(bytes, length);
  NoteRuns(bytes, false);
  QMimeData clean;
  clean.setText(ansi::Decode(bytes));
  const QTextCursor caret = textCursor();
  const int firstBlock = document()->findBlock(caret.selectionStart()).blockNumber();
  QPlainTextEdit::insertFromMimeData(&clean);
  MarkUserBreaks(firstBlock, textCursor().blockNumber());
}

// The selection as the text holds it: no break between the pieces of a long line.
QMimeData* TMemo::createMimeDataFromSelection() const {
  const QTextCursor caret = textCursor();
  if (ContinuingBlocks() == 0 || !caret.hasSelection()) return QPlainTextEdit::createMimeDataFromSelection();
  const int start = caret.selectionStart();
  const int end = caret.selectionEnd();
  QString text;
  for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
       block = block.next()) {
    if (block.position() > start && !ContinuesLine(block)) text += QLatin1Char('\n');
    const int from = std::max(start, block.position());
    const int to = std::min(end, block.position() + block.length() - 1);
    if (to > from) text += block.text().mid(from - block.position(), to - from);
  }
  auto* data = new QMimeData;
  data->setText(text);
  return data;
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
  JoinContinuingBlocks();
}

bool TMemo::ContinuesLine(const QTextBlock& block) {
  return block.isValid() && block.blockFormat().hasProperty(kContinuesLine);
}

std::size_t TMemo::ContinuingBlocks() const {
  if (!continuing_) return 0;
  if (continuingStale_) {
    continuingCount_ = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
      if (ContinuesLine(block)) ++continuingCount_;
    continuingStale_ = false;
  }
  return continuingCount_;
}

// Pieces cut at one width or font would no longer end where a wrapped piece ends.
void TMemo::JoinContinuingBlocks() {
  if (ContinuingBlocks() == 0) return;
  QTextDocument* doc = document();
  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  for (QTextBlock block = doc->lastBlock(); block.isValid();) {
    const QTextBlock previous = block.previous();
    if (ContinuesLine(block) && previous.isValid()) {
      cursor.setPosition(block.position() - 1);
      cursor.deleteChar();  // the block joins the one before and takes its format
    }
    block = previous;
  }
  cursor.endEditBlock();
  doc->setUndoRedoEnabled(undo);
  continuing_ = false;
  continuingCount_ = 0;
  continuingStale_ = false;
  allStale_ = true;
}

void TMemo::MarkUserBreaks(int firstBlock, int lastBlock) {
  if (!continuing_) return;
  QTextDocument* doc = document();
  QTextCursor cursor(doc);
  bool joined = false;
  for (QTextBlock block = doc->findBlockByNumber(firstBlock + 1); block.isValid() && block.blockNumber() <= lastBlock;
       block = block.next()) {
    if (!ContinuesLine(block)) continue;
    if (!joined) {
      cursor.joinPreviousEditBlock();  // undone with the edit that made the break
      joined = true;
    }
    QTextBlockFormat format = block.blockFormat();
    format.clearProperty(kContinuesLine);
    cursor.setPosition(block.position());
    cursor.setBlockFormat(format);
  }
  if (joined) cursor.endEditBlock();
}

void TMemo::UpdateLines() {
  SyncWrapWidth();
  CheckTextSettings();
  QTextDocument* doc = document();
  if (allStale_) {
    const int before = doc->lineCount();
    CountLines(doc->firstBlock(), doc->lastBlock());
    allStale_ = false;
    pending_ = false;
    if (doc->lineCount() != before) TellDocumentSize();
  } else if (pending_) {
    OnContentsChanged();
  }
}

void TMemo::OnContentsChange(int from, int removed, int added) {
  if (!ownChange_ && continuing_) continuingStale_ = true;  // the user's edit or its undo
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
  if (!pending_ || allStale_ || ownChange_) return;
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
  const int before = doc->lineCount();
  CountLines(first, last);
  if (doc->lineCount() != before) TellDocumentSize();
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
  const int lines = FitsInOneLine(block) ? 1 : Measure(block.text(), nullptr);
  QTextBlock b = block;
  if (b.lineCount() != lines) b.setLineCount(lines);
}

template <typename ByteAt>
bool TMemo::FitsInOneLine(int length, ByteAt byteAt) const {
  if (length == 0) return true;
  if (length > kLongestCheckedBlock) return false;
  const double available = layoutWidth_ - 2 * document()->documentMargin();
  const double limit = available - kMarginPixels - kMarginPerCharacter * length;
  double sum = 0;
  for (int i = 0; i < length; ++i) {
    const int byte = byteAt(i);
    if (byte < 0 || widths_[byte] < 0) return false;
    sum += widths_[byte];
    if (sum > limit) return false;
  }
  return true;
}

int TMemo::Measure(const QString& text, std::vector<int>* starts) const {
  const QTextDocument* doc = document();
  const auto* documentLayout = static_cast<const QPlainTextDocumentLayout*>(doc->documentLayout());
  QTextLayout layout(text, doc->defaultFont(), documentLayout->paintDevice());
  const QTextOption option = doc->defaultTextOption();
  layout.setTextOption(option);
  // The view gives the document layout the viewport's width, as this pane's width is noted.
  qreal width = layoutWidth_ > 0 ? layoutWidth_ : INT_MAX;
  width -= 2 * doc->documentMargin();
  if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
    width -= QFontMetrics(doc->defaultFont()).horizontalAdvance(QChar(0x21B5));
  int count = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (starts) starts->push_back(line.textStart());
    ++count;
  }
  layout.endLayout();
  return count;
}

bool TMemo::FitsInOneLine(const QTextBlock& block) const {
  const int length = block.length() - 1;
  if (length == 0 || length > kLongestCheckedBlock) return length == 0;
  const QString text = block.text();
  return FitsInOneLine(length, [&](int i) { return ansi::FromUnicode(text[i].unicode()); });
}

AnsiString TMemo::LineText(const QTextBlock& block, int line) const {
  const QString text = block.text();
  int start = 0;
  int length = static_cast<int>(text.size());
  if (block.lineCount() > 1) {
    // Reading a block's lines one after another measures it once.
    if (startsRevision_ != revision_ || startsBlock_ != block.blockNumber()) {
      starts_.clear();
      Measure(text, &starts_);
      startsRevision_ = revision_;
      startsBlock_ = block.blockNumber();
    }
    const std::vector<int>& starts = starts_;
    if (line < 0 || line >= static_cast<int>(starts.size())) return {};
    start = starts[static_cast<std::size_t>(line)];
    const int end = line + 1 < static_cast<int>(starts.size()) ? starts[static_cast<std::size_t>(line) + 1] : length;
    length = end - start;
  }
  length = std::min(length, kMaxLineLength);
  if (length <= 0) return {};
  return ansi::Encode(text.mid(start, length));
}

// The block of the last line: the last block, or the one before it when the text ends with a
// line break. Invalid when that block is empty too.
QTextBlock TMemo::LastTextBlock() const {
  QTextBlock block = document()->lastBlock();
  if (block.length() == 1 && block.previous().isValid()) block = block.previous();
  return block.length() > 1 ? block : QTextBlock();
}

void TMemo::NoteRuns(const AnsiString& text, bool fresh) {
  ScanRuns(text, fresh);
  ApplyWrapMode();
}

void TMemo::ScanRuns(const AnsiString& text, bool fresh) {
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
}

void TMemo::ApplyWrapMode() {
  const QTextOption::WrapMode mode =
      longRun_ ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
  if (wordWrapMode() != mode) setWordWrapMode(mode);
}

void TMemo::ReplaceText(const AnsiString& text) {
  // The old text goes as a whole: its pieces are not joined, its blocks not counted.
  continuing_ = false;
  continuingStale_ = false;
  continuingCount_ = 0;
  ScanRuns(text, true);
  // Wrapping anywhere is set before the new text comes, word wrap only once the old text has
  // gone: the old text may hold a run that would cost its square at word boundaries.
  const bool wordWrapAfter = !longRun_ && wordWrapMode() == QTextOption::WrapAnywhere;
  if (!wordWrapAfter) ApplyWrapMode();
  SyncWrapWidth();
  CheckTextSettings();
  // The new blocks are counted as they come, unless the wrapping changes after them.
  allStale_ = wordWrapAfter;
  pending_ = false;
  setPlainText(ansi::Decode(text));
  if (wordWrapAfter) {
    ApplyWrapMode();
    CheckTextSettings();
  }
}

void TMemo::InsertAtEnd(const AnsiString& text) {
  NoteRuns(text, false);
  CheckTextSettings();  // a switch to wrapping anywhere joins the pieces cut at word boundaries
  QTextDocument* doc = document();
  const QString added = ansi::Decode(text);
  const QTextBlock tail = doc->lastBlock();
  const int tailStart = tail.position();
  const int tailLength = tail.length() - 1;
  const QLatin1String lineBreak("\r\n");

  // The blocks from the tail on, each with its line count (-1: count it afterwards), and where
  // pieces of long lines start: in the tail's text, and before a character of `added`.
  std::vector<int> lines;
  std::vector<int> tailCuts;
  std::vector<int> addedCuts;
  std::vector<int> breaks;  // where the line breaks of `added` are
  const auto plan = [&](const QString& line, int offset, bool first) {
    if (line.size() <= kLongestBlock) {
      lines.push_back(-1);
      return;
    }
    std::vector<int> starts;
    Measure(line, &starts);
    const int count = static_cast<int>(starts.size());
    const auto startOf = [&](int i) { return i < count ? starts[static_cast<std::size_t>(i)] : static_cast<int>(line.size()); };
    // A cut before line i keeps the lines of the whole line only where the pieces laid out
    // alone break there as it does. At word boundaries a cut must follow a blank: a word cut
    // in two is shorter, and may then fit on a line where the whole word did not. No cut
    // comes before a control character or a mark: after a blank they belong to it, at the
    // start of a block to the word that follows. The line before the cut stays one line (a
    // word broken inside may not fit at the end of a block as it does before the rest of the
    // word), and the text after it breaks first where the whole line does.
    const bool anywhere = document()->defaultTextOption().wrapMode() == QTextOption::WrapAnywhere;
    const auto joinsBefore = [](QChar c) {
      switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
          return true;
        default:
          return false;
      }
    };
    const auto cutsAlike = [&](int i) {
      const QChar before = line[startOf(i) - 1];
      if (!anywhere && before != u' ' && before != u'\t') return false;
      if (joinsBefore(line[startOf(i)])) return false;
      if (Measure(line.mid(startOf(i - 1), startOf(i) - startOf(i - 1)), nullptr) != 1) return false;
      std::vector<int> after;
      Measure(line.mid(startOf(i), startOf(i + 2) - startOf(i)), &after);
      return i + 1 >= count ? after.size() == 1 : after.size() >= 2 && after[1] == startOf(i + 1) - startOf(i);
    };
    int pieceStart = 0;
    int pieceLines = 0;
    for (int i = 0; i < count; ++i) {
      const int start = starts[static_cast<std::size_t>(i)];
      if (start - pieceStart >= kPieceLength && cutsAlike(i)) {
        if (first && start < tailLength) tailCuts.push_back(start);
        else addedCuts.push_back(start + offset);
        lines.push_back(pieceLines);
        pieceStart = start;
        pieceLines = 0;
      }
      ++pieceLines;
    }
    lines.push_back(pieceLines);
  };
  int from = 0;
  for (bool first = true;; first = false) {
    const int brk = static_cast<int>(added.indexOf(lineBreak, from));
    const int to = brk < 0 ? static_cast<int>(added.size()) : brk;
    if (first) {
      if (tailLength + to > kLongestBlock) plan(tail.text() + added.left(to), -tailLength, true);
      else lines.push_back(-1);
    } else if (to - from <= kLongestBlock) {
      // A short line is checked on the bytes given, without reading its block back.
      const auto byteAt = [&](int i) { return static_cast<unsigned char>(text[static_cast<std::size_t>(from + i)]); };
      lines.push_back(FitsInOneLine(to - from, byteAt) ? 1 : -1);
    } else {
      plan(added.mid(from, to - from), from, false);
    }
    if (brk < 0) break;
    breaks.push_back(brk);
    from = brk + 2;
  }

  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);  // also ends the history
  ownChange_ = true;
  QTextCursor cursor(doc);
  cursor.beginEditBlock();  // one change for the document's layout and signals, not one a line
  QTextBlockFormat hard = tail.blockFormat();
  hard.clearProperty(kContinuesLine);
  QTextBlockFormat soft = hard;
  soft.setProperty(kContinuesLine, true);
  for (auto cut = tailCuts.rbegin(); cut != tailCuts.rend(); ++cut) {
    cursor.setPosition(tailStart + *cut);
    cursor.insertBlock(soft);
  }
  cursor.movePosition(QTextCursor::End);
  bool inPiece = ContinuesLine(cursor.block());
  if (addedCuts.empty() && !inPiece) {
    cursor.insertText(added);
  } else {
    // A new block takes the format of the block it is cut from: a break of the other kind
    // is inserted with its own format.
    QString run;
    const auto cut = [&](bool piece) {
      if (piece == inPiece) {
        run += QChar(kParagraph);
        return;
      }
      cursor.insertText(run);
      run.clear();
      cursor.insertBlock(piece ? soft : hard);
      inPiece = piece;
    };
    int pos = 0;
    auto nextCut = addedCuts.cbegin();
    auto nextBreak = breaks.cbegin();
    while (nextCut != addedCuts.cend() || nextBreak != breaks.cend()) {
      const bool piece = nextBreak == breaks.cend() || (nextCut != addedCuts.cend() && *nextCut <= *nextBreak);
      const int at = piece ? *nextCut++ : *nextBreak++;
      run += QStringView(added).mid(pos, at - pos);
      cut(piece);
      pos = piece ? at : at + 2;
    }
    run += QStringView(added).mid(pos);
    cursor.insertText(run);
  }
  cursor.endEditBlock();
  ownChange_ = false;
  doc->setUndoRedoEnabled(undo);

  // Without continuing blocks their count is 0 and not stale.
  const std::size_t pieces = tailCuts.size() + addedCuts.size();
  if (pieces > 0) {
    continuing_ = true;
    continuingCount_ += pieces;
  }
  if (allStale_) return;  // the next look-up counts every block
  // The pieces were counted when they were cut; the other blocks are counted now.
  const int before = doc->lineCount();
  QTextBlock block = doc->findBlock(tailStart);
  for (const int count : lines) {
    if (!block.isValid()) break;
    if (count < 0) CountLines(block);
    else if (block.lineCount() != count) block.setLineCount(count);
    block = block.next();
  }
  pending_ = false;
  if (doc->lineCount() != before) TellDocumentSize();
}

void TMemo::TellDocumentSize() {
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  emit layout->documentSizeChanged(layout->documentSize());
}
