// The editor pane's line model: the five line operations on their edge cases, byte round
// trips, visual lines of a hidden pane against a shown widget's own layout, the capacity,
// AppendText against the literal whole-text write, and what typing and pasting leave.
#include "toolkit/memo.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <random>
#include <string>
#include <vector>

#include "toolkit/fonts.h"

using namespace std::string_literals;

namespace {

using Lines = std::vector<AnsiString>;

constexpr QRect kPaneGeometry(288, 160, 281, 577);  // as the main window lays it out

QFont PaneFont() {
  fonts::Load();
  return fonts::Face("MS Sans Serif", 11);
}

Lines ModelLines(TMemo& memo) {
  Lines out;
  const int n = memo.Lines().GetCount();
  for (int i = 0; i < n; ++i) out.push_back(memo.Lines().Get(i));
  return out;
}

Lines LaidOutLines(QTextDocument* doc);

// The lines of a plain QPlainTextEdit that is shown, read from its own layout.
Lines ShownLines(const AnsiString& text, const QFont& font, const QRect& geometry) {
  QWidget window;
  window.resize(geometry.right() + 20, geometry.bottom() + 20);
  window.setFont(font);
  QPlainTextEdit edit(&window);
  edit.setGeometry(geometry);
  edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  edit.setPlainText(ansi::Decode(text));
  window.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(edit.isVisible());
  return LaidOutLines(edit.document());
}

// The lines of a document as its own layout shows them, block by block.
Lines LaidOutLines(QTextDocument* doc) {
  Lines out;
  for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
    doc->documentLayout()->blockBoundingRect(block);  // lays the block out
    const QString blockText = block.text();
    for (int i = 0; i < block.layout()->lineCount(); ++i) {
      const QTextLine line = block.layout()->lineAt(i);
      out.push_back(ansi::Encode(blockText.mid(line.textStart(), line.textLength())));
    }
  }
  if (doc->lastBlock().length() == 1) out.pop_back();  // an empty last line does not count
  return out;
}

// Types `text` as key presses carrying the characters (QTest's helpers take ASCII only).
void Type(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(widget, &release);
  }
}

// A pane inside a main window that is never shown, as at start-up.
class MemoPane : public ::testing::Test {
 protected:
  MemoPane() {
    window.resize(1145, 745);
    window.setFont(PaneFont());
    memo = new TMemo(&window);
    memo->setGeometry(kPaneGeometry);
  }

  TMemoStrings& lines() { return memo->Lines(); }

  // The pane reads, counts and, once shown, lays out its lines as `written`, which took the
  // same text at once.
  void ExpectLinesAsIn(TMemo& written) {
    EXPECT_EQ(lines().GetCount(), written.Lines().GetCount());
    EXPECT_EQ(lines().LastLine(), written.Lines().LastLine());
    const Lines expected = ModelLines(written);
    EXPECT_EQ(ModelLines(*memo), expected);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(LaidOutLines(memo->document()), expected) << "as the shown pane lays its blocks out";
    EXPECT_EQ(ModelLines(*memo), expected);
  }

  QWidget window;
  TMemo* memo;
};

// ---- the five operations --------------------------------------------------------------------

struct TextCase {
  const char* name;
  AnsiString written;  // through SetTextStr
  AnsiString held;     // GetTextStr afterwards
  Lines lines;
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class MemoWholeText : public MemoPane, public ::testing::WithParamInterface<TextCase> {};

TEST_P(MemoWholeText, NormalisesAndCountsLines) {
  const TextCase& c = GetParam();
  lines().SetTextStr(c.written);
  EXPECT_EQ(lines().GetTextStr(), c.held);
  EXPECT_EQ(lines().TextLength(), c.held.size());
  EXPECT_EQ(ModelLines(*memo), c.lines);
  EXPECT_EQ(lines().LastLine(), c.lines.empty() ? "" : c.lines.back());
  EXPECT_EQ(lines().Get(-1), "");
  EXPECT_EQ(lines().Get(lines().GetCount()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Memo, MemoWholeText,
    ::testing::Values(TextCase{"Empty", "", "", {}},  //
                      TextCase{"OneLine", "A", "A", {"A"}},
                      TextCase{"BreakAtEndAddsNoLine", "A\r\n", "A\r\n", {"A"}},
                      TextCase{"EmptyLineBeforeEndCounts", "A\r\n\r\n", "A\r\n\r\n", {"A", ""}},
                      TextCase{"OnlyBreak", "\r\n", "\r\n", {""}},
                      TextCase{"LoneCrAndLf", "A\rB\nC\r\n", "A\r\nB\r\nC\r\n", {"A", "B", "C"}},
                      TextCase{"LfCrIsTwoBreaks", "A\n\rB", "A\r\n\r\nB", {"A", "", "B"}},
                      TextCase{"CrCrLf", "A\r\r\nB", "A\r\n\r\nB", {"A", "", "B"}},
                      TextCase{"CrAtEnd", "A\r", "A\r\n", {"A"}},
                      TextCase{"NulEndsText", "AB\0CD"s, "AB", {"AB"}},
                      TextCase{"NulFirst", "\0AB"s, "", {}},
                      TextCase{"CrBeforeNul", "A\r\0\nB"s, "A\r\n", {"A"}},
                      TextCase{"BlanksKept", "  A  \r\n\t", "  A  \r\n\t", {"  A  ", "\t"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddCase {
  const char* name;
  AnsiString before;
  std::vector<AnsiString> added;
  AnsiString after;
  int lastIndex;  // what the last Add returned
  friend void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }
};

class MemoAddLine : public MemoPane, public ::testing::WithParamInterface<AddCase> {};

TEST_P(MemoAddLine, AppendsAtTheEndAndBecomesTheLastLine) {
  const AddCase& c = GetParam();
  lines().SetTextStr(c.before);
  int index = -1;
  for (const AnsiString& s : c.added) index = lines().Add(s);
  EXPECT_EQ(lines().GetTextStr(), c.after);
  EXPECT_EQ(index, c.lastIndex);
  EXPECT_EQ(memo->textCursor().position(), memo->document()->characterCount() - 1)
      << "the caret follows the added line";
}

INSTANTIATE_TEST_SUITE_P(
    Memo, MemoAddLine,
    ::testing::Values(AddCase{"ToEmptyPane", "", {"X"}, "X\r\n", 0},
                      AddCase{"AfterLineWithoutBreak", "A", {"X"}, "A\r\nX", 1},
                      AddCase{"Twice", "A", {"X", "Y"}, "A\r\nX\r\nY", 2},
                      AddCase{"AfterBreak", "A\r\n", {"X"}, "A\r\nX\r\n", 1},
                      AddCase{"AfterEmptyLine", "A\r\n\r\n", {"X"}, "A\r\n\r\nX\r\n", 2},
                      AddCase{"EmptyLine", "A", {""}, "A\r\n", 1},
                      AddCase{"BreaksInsideNormalised", "", {"P\nQ\rR"}, "P\r\nQ\r\nR\r\n", 0},
                      AddCase{"NulEndsLine", "", {"X\0Y"s}, "X\r\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoPane, WritingTheSameTextChangesNothing) {
  lines().SetTextStr("A\r\nB");
  QTextCursor caret = memo->textCursor();
  caret.setPosition(3);
  memo->setTextCursor(caret);
  QSignalSpy changed(memo, &QPlainTextEdit::textChanged);
  lines().SetTextStr("A\nB");  // normalises to the text held
  lines().SetTextStr("A\r\nB\0C"s);
  lines().AppendText("");
  lines().AppendText("\0D"s);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(memo->textCursor().position(), 3);
  lines().SetTextStr("A\r\nC");
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(MemoPane, LineReadsAtMost4096Characters) {
  memo->setGeometry(0, 0, 60000, 100);  // wide enough for one visual line of 5000 characters
  lines().SetTextStr(AnsiString(5000, 'a') + "\r\n" + AnsiString(5000, 'b'));
  ASSERT_EQ(lines().GetCount(), 2);
  EXPECT_EQ(lines().Get(0), AnsiString(4096, 'a'));
  EXPECT_EQ(lines().LastLine(), AnsiString(4096, 'b'));
  EXPECT_EQ(lines().GetTextStr().size(), 10002u);
}

// ---- bytes --------------------------------------------------------------------------------

AnsiString EveryByte() {
  AnsiString s;
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') s += static_cast<char>(b);
  return s;
}

TEST_F(MemoPane, EveryByteRoundTrips) {
  const AnsiString bytes = EveryByte();
  const AnsiString text = bytes + "\r\n" + bytes + "\xA0\xA0 \x81\x83\x88\x90\x98";
  lines().SetTextStr(text);
  EXPECT_EQ(lines().GetTextStr(), text);
  lines().SetTextStr("");
  lines().AppendText(bytes);
  lines().AppendText("\r\n" + bytes);
  EXPECT_EQ(lines().GetTextStr(), bytes + "\r\n" + bytes);
  // The wrapped pieces of a line put together are the line.
  AnsiString joined;
  for (const AnsiString& line : ModelLines(*memo)) joined += line;
  EXPECT_EQ(joined, bytes + bytes);
}

// ---- visual lines -------------------------------------------------------------------------

// Lines of words and blanks, long words, tabs, Czech letters and control characters.
AnsiString WrappingText(unsigned seed, int lineCount) {
  std::mt19937 rng(seed);
  const AnsiString letters =
      ansi::FromUtf8("abcdefghijklmnopqrstuvwxyzABCDEFWMQ0123456789ěščřžýáíéůúňťďĚŠČŘŽ‰—„");
  const AnsiString odd = "\t\x01\x0B\x0C\x1F\x7F\x81\x98\xA0\xAD";
  AnsiString text;
  for (int l = 0; l < lineCount; ++l) {
    const int words = static_cast<int>(rng() % 40);
    for (int w = 0; w < words; ++w) {
      const int length =
          rng() % 20 == 0 ? 60 + static_cast<int>(rng() % 80) : 1 + static_cast<int>(rng() % 9);
      for (int i = 0; i < length; ++i)
        text += rng() % 30 == 0 ? odd[rng() % odd.size()] : letters[rng() % letters.size()];
      text += AnsiString(1 + rng() % 3, ' ');
    }
    if (l + 1 < lineCount || rng() % 2) text += "\r\n";
  }
  return text;
}

TEST_F(MemoPane, HiddenPaneWrapsAsTheShownWidget) {
  const AnsiString text = WrappingText(1, 300);
  lines().SetTextStr(text);
  const Lines model = ModelLines(*memo);
  EXPECT_GT(model.size(), 600u) << "the text should wrap a lot";
  EXPECT_EQ(model, ShownLines(text, PaneFont(), kPaneGeometry));
  // Showing the window changes nothing in the model.
  window.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(ModelLines(*memo), model);
}

TEST_F(MemoPane, WrapFollowsSizeAndFontWhileHidden) {
  window.show();
  QCoreApplication::processEvents();
  window.hide();
  const AnsiString text = WrappingText(2, 120);
  lines().SetTextStr(text);
  const QRect narrow(10, 10, 150, 300);
  memo->setGeometry(narrow);
  EXPECT_EQ(ModelLines(*memo), ShownLines(text, PaneFont(), narrow));
  QFont large = PaneFont();
  large.setPixelSize(15);
  window.setFont(large);
  EXPECT_EQ(ModelLines(*memo), ShownLines(text, large, narrow));
  EXPECT_EQ(lines().LastLine(), ModelLines(*memo).back());
}

TEST_F(MemoPane, LongLineEndsWithItsLastWrappedPiece) {
  const AnsiString word = "0123456789";
  AnsiString line;
  for (int i = 0; i < 40; ++i) line += word + " ";
  lines().SetTextStr(line);
  const Lines model = ModelLines(*memo);
  ASSERT_GT(model.size(), 3u);
  EXPECT_EQ(lines().LastLine(), model.back());
  EXPECT_EQ(model.front().back(), ' ') << "a wrapped piece keeps its trailing blank";
}

// ---- capacity -----------------------------------------------------------------------------

// Lines of 40 characters up to `size` bytes.
AnsiString Filler(std::size_t size) {
  AnsiString text;
  text.reserve(size);
  while (text.size() + 42 <= size) text += AnsiString(40, 'x') + "\r\n";
  text += AnsiString(size - text.size(), 'y');
  return text;
}

TEST_F(MemoPane, RefusesTextBeyondCapacityAndKeepsItsText) {
  const std::size_t cap = TMemoStrings::kCapacity;
  lines().SetTextStr("keep");
  QSignalSpy changed(memo, &QPlainTextEdit::textChanged);
  // A lone CR becomes CR LF: one byte over.
  const AnsiString over = Filler(cap - 1) + "\r";
  try {
    lines().SetTextStr(over);
    FAIL() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Text exceeds memo capacity");
  }
  EXPECT_EQ(lines().GetTextStr(), "keep");
  EXPECT_EQ(changed.count(), 0);

  lines().SetTextStr(Filler(cap - 3));
  EXPECT_EQ(lines().TextLength(), cap - 3);
  EXPECT_THROW(lines().AppendText("ab\n"), EInvalidOperation);
  EXPECT_EQ(lines().TextLength(), cap - 3);
  lines().AppendText("a\n");
  EXPECT_EQ(lines().TextLength(), cap);
  EXPECT_THROW(lines().AppendText("z"), EInvalidOperation);
  EXPECT_NO_THROW(lines().AppendText("\0z"s));  // adds nothing
  const int count = lines().GetCount();
  EXPECT_EQ(lines().Add("never fails"), count);
  EXPECT_EQ(lines().TextLength(), cap);
}

// ---- AppendText against the literal whole-text write ----------------------------------------

AnsiString RandomPiece(std::mt19937& rng, std::size_t maxLength) {
  static const AnsiString alphabet = ansi::FromUtf8("ab  \r\n\r\n\tčWWW\xA0");
  const std::size_t length = rng() % (maxLength + 1);
  AnsiString s;
  for (std::size_t i = 0; i < length; ++i) {
    if (rng() % 50 == 0)
      s += '\0';
    else if (rng() % 40 == 0)
      s += AnsiString(60 + rng() % 100, 'm');  // a word longer than a line
    else
      s += alphabet[rng() % alphabet.size()];
  }
  return s;
}

TEST(MemoAppendText, EqualsWritingTheJoinedText) {
  QWidget window;
  window.setFont(PaneFont());
  TMemo appended(&window);
  TMemo written(&window);
  for (TMemo* m : {&appended, &written}) m->setGeometry(kPaneGeometry);
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    const AnsiString start = RandomPiece(rng, 60);
    appended.Lines().SetTextStr(start);
    written.Lines().SetTextStr(start);
    for (int step = 0; step < 12; ++step) {
      const AnsiString piece = RandomPiece(rng, rng() % 4 == 0 ? 300 : 6);
      QSignalSpy appendedSignals(&appended, &QPlainTextEdit::textChanged);
      QSignalSpy writtenSignals(&written, &QPlainTextEdit::textChanged);
      appended.Lines().AppendText(piece);
      written.Lines().SetTextStr(written.Lines().GetTextStr() + piece);
      const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step);
      ASSERT_EQ(appended.Lines().GetTextStr(), written.Lines().GetTextStr()) << where;
      EXPECT_EQ(appendedSignals.isEmpty(), writtenSignals.isEmpty()) << where;
      EXPECT_EQ(appended.Lines().LastLine(), written.Lines().LastLine()) << where;
      ASSERT_EQ(ModelLines(appended), ModelLines(written)) << where;
      const int n = appended.Lines().GetCount();
      EXPECT_EQ(appended.Lines().LastLine(), appended.Lines().Get(n - 1)) << where;
    }
  }
}

// ---- long lines added to at the end --------------------------------------------------------

// `length` characters of words and blanks without a line break, with tabs, soft hyphens,
// no-break spaces and Czech letters; or without any blank.
AnsiString LongLine(unsigned seed, std::size_t length, bool blanks = true) {
  std::mt19937 rng(seed);
  const AnsiString letters = ansi::FromUtf8("abcdefghijklmnopqrstuvwxyzWMQ0123456789ěščřžýáíéůú—„");
  const AnsiString odd = "\t\xA0\xAD\x7F";
  AnsiString text;
  while (text.size() < length) {
    const std::size_t word = rng() % 25 == 0 ? 40 + rng() % 60 : 1 + rng() % 9;
    for (std::size_t i = 0; i < word; ++i)
      text += rng() % 40 == 0 ? odd[rng() % odd.size()] : letters[rng() % letters.size()];
    if (blanks) text += AnsiString(1 + rng() % 2, ' ');
  }
  text.resize(length);
  return text;
}

// A line of long words, each of them longer than a line, as replies without blanks.
AnsiString LongLineOfWords() {
  const AnsiString word = AnsiString(97, 'y') + "\xA1" + AnsiString(341, 'y') + "Type 1" + AnsiString(92, 'y') +
                          "\xFF\xFF\xFF" + AnsiString(7, 'y');
  AnsiString text;
  for (int i = 0; i < 8; ++i) text += word;
  return text;
}

// Words joined by a tab and control characters (bytes that windows-1250 leaves undefined, DEL).
AnsiString LongLineOfControls() {
  const AnsiString word = AnsiString(84, 'y') + "\x98\x90\xBD\xA3\x81\t\x88\x7FType" + AnsiString(220, 'y') + "____r";
  AnsiString text;
  for (int i = 0; i < 8; ++i) text += word;
  return text;
}

// Words of all lengths, some longer than a line, with a hyphen and a blank.
AnsiString LongLineOfLongWords() {
  const AnsiString word = AnsiString(26, 'y') + "xX" + AnsiString(13, 'x') + "\xB1" + AnsiString(24, 'x') + "|" +
                          AnsiString(12, 'x') + "p" + AnsiString(80, 'x') + AnsiString(13, 'y') + "xxi-SB" +
                          AnsiString(10, 'x') + AnsiString(43, 'y') + "\x0CyyyType 1" + AnsiString(19, 'y');
  AnsiString text;
  for (int i = 0; i < 8; ++i) text += word;
  return text;
}

struct LongLineCase {
  const char* name;
  AnsiString start;  // written through SetTextStr
  AnsiString added;  // appended in pieces of `step` bytes
  std::size_t step;
  const char* face = nullptr;  // a scalable face at 9 pt on a pane 400 wide, else the pane's own
  friend void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.name; }
};

class MemoLongLine : public MemoPane, public ::testing::WithParamInterface<LongLineCase> {};

// A long line that grows at the end is held in pieces; what the look-ups see (the whole text,
// its length, the line count, every line, the last line) is that of the same text written at
// once, which holds the line in one block, and the shown pane lays the pieces out as those lines.
TEST_P(MemoLongLine, ReadsAsTheSameTextWrittenAtOnce) {
  const LongLineCase& c = GetParam();
  if (c.face) {
    window.setFont(QFont(c.face, 9));
    memo->setGeometry(QRect(kPaneGeometry.topLeft(), QSize(400, 300)));
  }
  lines().SetTextStr(c.start);
  for (std::size_t i = 0; i < c.added.size(); i += c.step) lines().AppendText(c.added.substr(i, c.step));
  TMemo written(&window);
  written.setGeometry(memo->geometry());
  written.Lines().SetTextStr(c.start + c.added);
  EXPECT_GT(memo->document()->blockCount(), written.document()->blockCount())
      << "the long line should be held in pieces";
  ASSERT_EQ(lines().GetTextStr(), written.Lines().GetTextStr());
  EXPECT_EQ(lines().TextLength(), written.Lines().TextLength());
  ExpectLinesAsIn(written);
}

INSTANTIATE_TEST_SUITE_P(
    Memo, MemoLongLine,
    ::testing::Values(
        LongLineCase{"WordsIn4KiBPieces", "", LongLine(1, 40000), 4096},
        LongLineCase{"WordsInSmallPieces", "", LongLine(2, 9000), 48},
        LongLineCase{"WordsAtOnce", "", LongLine(3, 70000), 70000},
        LongLineCase{"NoBlankWrapsAnywhere", "", LongLine(4, 30000, false), 5000},
        LongLineCase{"OntoALongLineWritten", LongLine(5, 20000), LongLine(6, 3000), 1000},
        LongLineCase{"OntoALineEndingInAPiece", "head\r\n" + LongLine(7, 9000), "\r\nnext", 3},
        LongLineCase{"BreaksAmongLongLines", "head\r\n",
                     LongLine(8, 10000) + "\r\nshort\r\n" + LongLine(9, 9000) + "\r\n\r\n" + LongLine(10, 6000),
                     7000},
        LongLineCase{"ManyBreaksInABatch", "",
                     LongLine(11, 12000) + "\r\n" + AnsiString(300, 'x') + "\r\n\r\n" + LongLine(12, 5000) +
                         "\r\n",
                     2500},
        // Pieces cut at word boundaries are joined when a run too long for them comes.
        LongLineCase{"RunTooLongForWordWrapLater", "", LongLine(14, 9000) + AnsiString(3000, 'x') + LongLine(15, 9000),
                     2000},
        // A word longer than a line is broken inside it; where a piece is cut at such a
        // break, the piece laid out alone must end as the line does ("T" of "Type" does not
        // fit at the end of a paragraph, but does before the rest of its word).
        LongLineCase{"CutInsideAWordInAScalableFace", "\x02\x07", LongLineOfWords(), 547, "DejaVu Sans"},
        // A line that starts with control characters after a tab: after the tab they may be
        // broken after, at the start of a block they join the word that follows. Words with
        // blanks follow, where the line can be cut.
        // A cut inside a word makes it shorter: it may then fit on the line before, after a
        // word that stood alone there.
        LongLineCase{"CutInsideAWordThatThenFits", "\x02\x07", LongLineOfLongWords(), 261, "DejaVu Sans"},
        LongLineCase{"CutBeforeControlsAfterATab", "\x02\x07", LongLineOfControls() + " " + LongLine(16, 3000), 321}),
    [](const auto& info) { return std::string(info.param.name); });

// A text written over a long line, held in pieces or in one block, reads and shows as the
// same text written into a fresh pane, also where the wrapping changes with it.
TEST_F(MemoPane, TextWrittenOverALongLineReadsAsInAFreshPane) {
  struct Case {
    const char* name;
    AnsiString old;     // appended in pieces of `step` bytes
    std::size_t step;
    AnsiString text;    // then written through SetTextStr
  };
  const Case cases[] = {
      {"NoBlankPiecesThenWords", LongLine(20, 30000, false), 4000, LongLine(21, 20000)},
      {"NoBlankPiecesThenEmpty", LongLine(22, 30000, false), 4000, ""},
      {"NoBlankPiecesThenShortLines", LongLine(23, 30000, false), 4000, WrappingText(24, 50)},
      {"WordPiecesThenNoBlank", LongLine(25, 30000), 4000, LongLine(26, 20000, false)},
      {"NoBlankBlockThenWords", LongLine(27, 30000, false), 30000, "head\r\n" + LongLine(28, 9000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines().SetTextStr("");
    for (std::size_t i = 0; i < c.old.size(); i += c.step) lines().AppendText(c.old.substr(i, c.step));
    ASSERT_EQ(lines().GetTextStr(), c.old);
    lines().SetTextStr(c.text);
    TMemo written(&window);
    written.setGeometry(kPaneGeometry);
    written.Lines().SetTextStr(c.text);
    ASSERT_EQ(lines().GetTextStr(), c.text);
    EXPECT_EQ(lines().TextLength(), c.text.size());
    EXPECT_EQ(memo->wordWrapMode(), written.wordWrapMode());
    ExpectLinesAsIn(written);
    window.hide();
  }
}

// The user's edits in a line held in pieces: a break between pieces is no character for
// Backspace and Delete, a typed or pasted line break is a line break, undo restores the text,
// and a copied selection has no break between the pieces. The model stays the pane's own.
TEST_F(MemoPane, EditsInALineHeldInPieces) {
  const AnsiString line = LongLine(13, 12000);
  lines().AppendText(line);
  QTextDocument* doc = memo->document();
  const QTextBlock second = doc->firstBlock().next();
  ASSERT_TRUE(second.isValid()) << "the line should be held in pieces";
  const int cut = second.position() - 1;  // where the first piece ends, in the text
  window.show();
  QCoreApplication::processEvents();
  const auto expectModelIsThePanes = [&] {
    EXPECT_EQ(ModelLines(*memo), LaidOutLines(doc));
    EXPECT_EQ(lines().LastLine(), ModelLines(*memo).back());
  };
  QTextCursor caret = memo->textCursor();
  caret.setPosition(second.position());
  memo->setTextCursor(caret);
  QTest::keyClick(memo, Qt::Key_Backspace);
  AnsiString text = line;
  text.erase(static_cast<std::size_t>(cut) - 1, 1);
  EXPECT_EQ(lines().GetTextStr(), text);
  expectModelIsThePanes();

  caret = memo->textCursor();
  caret.movePosition(QTextCursor::PreviousCharacter);
  caret.movePosition(QTextCursor::EndOfBlock);
  memo->setTextCursor(caret);
  QTest::keyClick(memo, Qt::Key_Delete);
  text.erase(static_cast<std::size_t>(cut) - 1, 1);
  EXPECT_EQ(lines().GetTextStr(), text);

  // Enter at the start of the second piece and in the middle of it.
  caret.setPosition(doc->firstBlock().next().position());
  memo->setTextCursor(caret);
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, QStringLiteral("ab"));
  QTest::keyClick(memo, Qt::Key_Return);
  text.insert(static_cast<std::size_t>(cut) - 1, "\r\nab\r\n");
  EXPECT_EQ(lines().GetTextStr(), text);
  expectModelIsThePanes();
  QApplication::clipboard()->setText(QStringLiteral("p\nq"));
  memo->paste();
  text.insert(static_cast<std::size_t>(cut) + 5, "p\r\nq");
  EXPECT_EQ(lines().GetTextStr(), text);

  // A selection across the end of a piece: copied without a break, deleted and restored.
  QTextBlock piece = doc->lastBlock();
  while (piece.isValid() && !piece.blockFormat().hasProperty(QTextFormat::UserProperty + 1)) piece = piece.previous();
  ASSERT_TRUE(piece.isValid());
  caret.setPosition(piece.position() - 5);
  caret.setPosition(piece.position() + 5, QTextCursor::KeepAnchor);
  memo->setTextCursor(caret);
  memo->copy();
  const AnsiString copied = ansi::Encode(QApplication::clipboard()->text());
  EXPECT_EQ(copied.size(), 9u);
  EXPECT_NE(text.find(copied), AnsiString::npos) << "no break between the pieces";
  QTest::keyClick(memo, Qt::Key_Delete);
  EXPECT_EQ(lines().TextLength(), text.size() - 9);
  EXPECT_EQ(lines().GetTextStr().size(), text.size() - 9);
  memo->undo();
  EXPECT_EQ(lines().GetTextStr(), text);
  EXPECT_EQ(lines().TextLength(), text.size());
  memo->redo();
  EXPECT_EQ(lines().TextLength(), text.size() - 9);
  expectModelIsThePanes();
}

// ---- typing, pasting, undo ----------------------------------------------------------------

// After the user's edits the model must equal the model of the same text written afresh.
void ExpectModelMatchesFreshPane(TMemo& memo) {
  QWidget window;
  window.setFont(memo.font());
  TMemo fresh(&window);
  fresh.setGeometry(memo.geometry());
  fresh.Lines().SetTextStr(memo.Lines().GetTextStr());
  EXPECT_EQ(ModelLines(memo), ModelLines(fresh));
  EXPECT_EQ(memo.Lines().LastLine(), fresh.Lines().LastLine());
}

TEST_F(MemoPane, TypedTextIsWindows1250WithCrLfBreaks) {
  Type(memo, QString::fromUtf8("Př€ж"));
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(memo, QStringLiteral("b"));
  EXPECT_EQ(lines().GetTextStr(), ansi::FromUtf8("Př€?\r\n\r\nb"));
  EXPECT_EQ(ModelLines(*memo), (Lines{ansi::FromUtf8("Př€?"), "", "b"}));
}

TEST_F(MemoPane, TabMovesTheFocus) {
  QLineEdit next(&window);
  next.setGeometry(10, 10, 50, 20);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_Tab);
  EXPECT_EQ(lines().GetTextStr(), "");
  EXPECT_TRUE(next.hasFocus());
}

TEST_F(MemoPane, PastedTextIsNormalisedWithoutNul) {
  lines().SetTextStr("<>");
  QTextCursor caret = memo->textCursor();
  caret.setPosition(1);
  memo->setTextCursor(caret);
  static const char pasted[] = "a\rb\nc\r\nd\u2028e\0f\u00A0ж";
  QApplication::clipboard()->setText(QString::fromUtf8(pasted, sizeof pasted - 1));
  memo->paste();
  EXPECT_EQ(lines().GetTextStr(), "<a\r\nb\r\nc\r\nd?ef\xA0?>");
  ExpectModelMatchesFreshPane(*memo);
}

TEST_F(MemoPane, EditsAcrossLinesKeepTheModel) {
  lines().SetTextStr(WrappingText(3, 40));
  QTextCursor caret = memo->textCursor();
  caret.setPosition(30);
  caret.setPosition(400, QTextCursor::KeepAnchor);
  memo->setTextCursor(caret);
  QTest::keyClick(memo, Qt::Key_Delete);
  ExpectModelMatchesFreshPane(*memo);
  QTest::keyClicks(memo, QString(300, QLatin1Char('w')));
  ExpectModelMatchesFreshPane(*memo);
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClick(memo, Qt::Key_Backspace);
  QTest::keyClick(memo, Qt::Key_Backspace);
  ExpectModelMatchesFreshPane(*memo);
  memo->undo();
  ExpectModelMatchesFreshPane(*memo);
}

TEST_F(MemoPane, ProgrammaticChangesEndTheUndoHistory) {
  QTest::keyClicks(memo, QStringLiteral("ab"));
  EXPECT_TRUE(memo->document()->isUndoAvailable());
  lines().AppendText("X");
  EXPECT_FALSE(memo->document()->isUndoAvailable());
  memo->undo();
  EXPECT_EQ(lines().GetTextStr(), "abX");
  QTest::keyClicks(memo, QStringLiteral("c"));
  lines().Add("L");
  lines().SetTextStr(lines().GetTextStr() + "!");
  EXPECT_FALSE(memo->document()->isUndoAvailable());
}

TEST_F(MemoPane, AppendKeepsTheCaretAtTheEnd) {
  lines().SetTextStr("A");
  QTextCursor caret = memo->textCursor();
  caret.movePosition(QTextCursor::End);
  memo->setTextCursor(caret);
  lines().AppendText("\nBC");
  EXPECT_EQ(memo->textCursor().position(), memo->document()->characterCount() - 1);
  caret.setPosition(0);
  memo->setTextCursor(caret);
  lines().AppendText("D");
  EXPECT_EQ(memo->textCursor().position(), 0);
}

}  // namespace

// A run of characters without a blank, longer than word wrap can take cheaply, makes the pane
// wrap anywhere; the line model follows, and a new text without such a run wraps at words again.
namespace {
TEST_F(MemoPane, LongRunWithoutBlanksWrapsAnywhere) {
  EXPECT_EQ(memo->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  const AnsiString run(5000, 'A');
  lines().AppendText("start ");
  for (int i = 0; i < 5; ++i) lines().AppendText(run.substr(0, 1000));
  EXPECT_EQ(memo->wordWrapMode(), QTextOption::WrapAnywhere);
  const Lines model = ModelLines(*memo);
  ASSERT_EQ(static_cast<int>(model.size()), lines().GetCount());
  for (int i = 0; i < lines().GetCount(); ++i) EXPECT_EQ(lines().Get(i), model[static_cast<std::size_t>(i)]);
  EXPECT_EQ(lines().LastLine(), model.back());
  EXPECT_EQ(lines().GetTextStr(), "start " + run);
  lines().SetTextStr("short words only\r\n");
  EXPECT_EQ(memo->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}
}  // namespace
