// The editor pane: a multi-line edit field that holds 8-bit windows-1250 text with CR LF line
// breaks, wraps at its width, and shows its text to the program as a list of the lines it
// displays (each wrapped piece of a long line is a line of its own).
//
// The pane's document is the only copy of the text. A line break is a paragraph break of the
// document (CR LF in the 8-bit text); the pane never holds NUL, a lone CR or a lone LF, and
// what windows-1250 cannot hold becomes "?" when it is typed or pasted. A line far wider than
// the pane that grows at its end is kept as several paragraphs, each ending where a wrapped
// piece ends and marked as continuing the one before: laying a paragraph out costs its whole
// length, so an ever longer last paragraph would cost the square of its length. Those
// paragraph breaks are no line breaks: they are not in the text, and the wrapped pieces are
// the same as those of one paragraph.
#pragma once

#include <QPlainTextEdit>
#include <QTextBlock>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/exceptions.h"
#include "toolkit/ansi.h"

class TMemo;

// The pane's text seen as lines. Line numbers and texts are the pane's visual lines at its
// current width and font, whether or not the pane has ever been shown.
class TMemoStrings {
 public:
  // The most text the pane holds, counted in 8-bit characters with CR LF line breaks.
  static constexpr std::size_t kCapacity = 16 * 1024 * 1024;

  TMemoStrings(const TMemoStrings&) = delete;
  TMemoStrings& operator=(const TMemoStrings&) = delete;

  // The number of visual lines, without an empty last line: "" has 0, "A" 1, "A\r\n" 1,
  // "A\r\n\r\n" 2.
  int GetCount();

  // Visual line `index` without its line break, at most 4096 characters; "" for a line that
  // does not exist (-1 included).
  AnsiString Get(int index);

  // The whole text: CR LF between lines, nothing added at the end, no break where a line is
  // only wrapped. O(length of the text).
  AnsiString GetTextStr() const;

  // Replaces the whole text with `text`, every CR, LF and CR LF normalised to CR LF, up to its
  // first NUL. When that equals the current text nothing changes (no signal, the caret stays).
  // Otherwise the caret goes to the start and the undo history ends. Throws
  // EInvalidOperation("Text exceeds memo capacity") and changes nothing when the result is
  // longer than kCapacity.
  void SetTextStr(const AnsiString& text);

  // Adds `line` as the pane's last line: at the end of the text when the pane is empty or
  // ends with a line break (then followed by CR LF), otherwise after a CR LF. Breaks inside
  // `line` are normalised and a NUL ends it. The caret goes to the end of the text. Never
  // fails: what would exceed the capacity is left out. Returns the number of the added line
  // (the line count before the call).
  int Add(const AnsiString& line);

  // The same as Get(GetCount() - 1), "" for an empty pane. Costs the last one or two
  // paragraphs' length after a change and nothing while the text, width and font stay the same.
  AnsiString LastLine();

  // Exactly SetTextStr(GetTextStr() + text) in what the pane then holds and shows, in the
  // signals (none when nothing is added) and in the capacity check (which throws before
  // anything changes), at a cost that depends on `text` and the last paragraph (a few
  // thousand characters at most once a long line has been added to), not on the text before
  // it. The caret stays where it is (at the end when it was at the end).
  void AppendText(const AnsiString& text);

  // The length of GetTextStr(), in O(1) (after the user's edits, once in O(paragraphs)).
  std::size_t TextLength() const;

 private:
  friend class TMemo;
  explicit TMemoStrings(TMemo& memo) : memo_(memo) {}
  TMemo& memo_;
};

// The editor pane widget: word wrap at the widget's width, no scroll bars (the view follows
// the caret), Enter inserts a line break, Tab moves the focus. Programmatic changes (the line
// list's writes) are not undoable and end the undo history, so the history never holds a
// copy of a large text; what the user types can be undone until then.
class TMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr);
  ~TMemo() override;

  TMemoStrings& Lines() { return lines_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  friend class TMemoStrings;

  // Brings the line counts of the document's blocks up to date: every block is known to fit
  // in one line or has been counted at the current width.
  void UpdateLines();
  // Lays the viewport out as a shown widget would when the widget is hidden, so that the
  // document wraps at the width the pane will show.
  void SyncWrapWidth();
  // Rebuilds the per-character widths when the font or the text options have changed.
  void CheckTextSettings();
  // Every block must be counted again; pieces of long lines cut at the old wrapping are joined.
  void ForgetLineCounts();
  void CountLines(const QTextBlock& first, const QTextBlock& last);
  void CountLines(const QTextBlock& block);
  bool FitsInOneLine(const QTextBlock& block) const;
  // The same for `length` characters, `byteAt(i)` giving each as 8-bit (negative: none).
  template <typename ByteAt>
  bool FitsInOneLine(int length, ByteAt byteAt) const;
  // Lays `text` out as the document lays a block out, without the block's own layout (which,
  // once made, each block keeps): its number of lines, and where each starts in `starts`.
  int Measure(const QString& text, std::vector<int>* starts) const;
  AnsiString LineText(const QTextBlock& block, int line) const;
  QTextBlock LastTextBlock() const;
  // Inserts normalised 8-bit text at the end, outside the undo history, cutting a line far
  // wider than the pane into blocks that end where a wrapped piece ends.
  void InsertAtEnd(const AnsiString& text);
  // Notes the longest run of characters without a blank; `fresh` starts over (a new text).
  // A run too long for word wrap switches the pane to wrapping anywhere: laying a line out
  // at word boundaries costs as much as the rest of its run, so a long run costs its square.
  void NoteRuns(const AnsiString& text, bool fresh);
  void ScanRuns(const AnsiString& text, bool fresh);
  void ApplyWrapMode();
  // The whole text replaced by normalised 8-bit `text`.
  void ReplaceText(const AnsiString& text);

  // Blocks that continue the line of the block before them.
  static bool ContinuesLine(const QTextBlock& block);
  std::size_t ContinuingBlocks() const;
  void JoinContinuingBlocks();
  // After the user's edit: new blocks made by a line break the user typed or pasted inherit the
  // format of the block they were cut from, and are line breaks whatever that block was.
  void MarkUserBreaks(int firstBlock, int lastBlock);

  // The document's layout tells the view about a changed number of lines; counting here
  // sets the numbers behind its back.
  void TellDocumentSize();

  void OnContentsChange(int from, int removed, int added);
  void OnContentsChanged();

  TMemoStrings lines_{*this};

  static constexpr std::size_t kLongRun = 2048;
  std::size_t runAtEnd_ = 0;  // characters since the last blank or line break
  bool longRun_ = false;

  int layoutWidth_ = 0;   // viewport width the document layout wraps at
  bool allStale_ = true;  // every block's line count must be checked again
  bool pending_ = false;  // a change whose blocks have not been counted yet
  int pendingFrom_ = 0;
  int pendingEnd_ = 0;          // position after the changed range, removed text included
  std::uint64_t revision_ = 0;  // changes of the text or of the wrapping
  std::uint64_t lastLineRevision_ = ~std::uint64_t{0};
  AnsiString lastLine_;

  mutable std::vector<int> starts_;  // where the lines of one block start, as last measured
  mutable int startsBlock_ = -1;
  mutable std::uint64_t startsRevision_ = ~std::uint64_t{0};

  bool ownChange_ = false;   // the line list is changing the document
  bool continuing_ = false;  // blocks continuing a line may exist
  mutable bool continuingStale_ = false;  // the user has edited since they were counted
  mutable std::size_t continuingCount_ = 0;

  // Upper bounds of the width of each 8-bit character (negative: may break the line).
  std::array<double, 256> widths_{};
  QFont widthsFont_;
  QTextOption::WrapMode widthsWrap_ = QTextOption::NoWrap;
  double widthsTab_ = -1;
  bool widthsValid_ = false;
};
