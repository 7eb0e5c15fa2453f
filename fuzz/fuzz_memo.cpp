// libFuzzer target: the editor pane's whole-text write, and text added to it as replies are.
// The input is a text as a load would assign it, its second byte also choosing how it is added
// to and in which of two panes; checked, besides crashes:
// - the pane holds the input up to its first NUL with every CR, LF and CR LF as CR LF;
// - its visual lines, taken in order, make up the lines of that text one after the other, each
//   line starting a visual line of its own and an empty line being one empty visual line;
// - a changed text puts the caret at the start, an unchanged one leaves it where it was;
// - writing the pane's own text back (as a save and a load of it do) gives the same text;
// - adding the input's second part to the first, once or several times over, as text or as
//   lines, gives in text and in visual lines what one write of the whole would (several times
//   over, a line grows past the length at which the pane keeps it in pieces).
// The save itself is the file layer's and costs a look at every process's open files, so it
// is not repeated here for every input.
#include <QTextCursor>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ansi.h"
#include "fuzz/support.h"
#include "fuzz/widgets.h"
#include "toolkit/fonts.h"
#include "toolkit/memo.h"

namespace {

std::string Normalised(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The lines of a text with CR LF breaks, without an empty last line.
std::vector<std::string> LogicalLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find("\r\n", pos), text.size());
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// The pane's visual lines, and whether each was read whole (a line reads 4096 at most).
std::vector<AnsiString> VisualLines(TMemoStrings& lines, bool& whole) {
  const int count = lines.GetCount();
  std::vector<AnsiString> visual;
  whole = true;
  for (int i = 0; i < count; ++i) {
    visual.push_back(lines.Get(i));
    FUZZ_CHECK(visual.back().size() <= 4096);
    whole = whole && visual.back().size() < 4096;
  }
  FUZZ_CHECK(lines.Get(count).empty());
  FUZZ_CHECK(lines.LastLine() == (count ? visual.back() : ""));
  return visual;
}

// The visual lines make up the text's lines in order, each line starting a visual line.
void CheckMakeUp(const std::vector<AnsiString>& visual, std::string_view text) {
  std::size_t v = 0;
  for (const std::string& line : LogicalLines(text)) {
    std::string got;
    do {
      FUZZ_CHECK(v < visual.size());
      FUZZ_CHECK(line.compare(got.size(), visual[v].size(), visual[v]) == 0);
      FUZZ_CHECK(!visual[v].empty() || line.empty());
      got += visual[v++];
    } while (got.size() < line.size());
  }
  FUZZ_CHECK(v == visual.size());
}

// Two panes, made once: the program's own, in its face and at its size in the main window,
// and one in a scalable face at another width. The input picks one.
TMemo& Pane(bool own) {
  static TMemo* panes[2] = {};
  if (!panes[0]) {
    fuzz::Application();
    fonts::Load();
    for (int i = 0; i < 2; ++i) {
      panes[i] = new TMemo;
      panes[i]->setFont(i ? fonts::Face("MS Sans Serif", 11) : QFont("DejaVu Sans", 9));
      panes[i]->resize(i ? QSize(281, 577) : QSize(400, 300));
    }
  }
  return *panes[own ? 1 : 0];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Pane(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  TMemo& pane = Pane(size > 1 && (data[1] & 16));
  TMemoStrings& lines = pane.Lines();
  bool whole = true;

  // The input's second part added to the first `times` times over: as replies are, or as
  // lines (a command, a fault's description) are.
  const std::size_t split = size ? data[0] % (size + 1) : 0;
  const int times = size > 1 ? 1 + data[1] % 8 : 1;
  const bool asLines = size > 1 && (data[1] & 8);
  const std::string first = input.substr(0, split), second = input.substr(split);
  lines.SetTextStr(first);
  pane.moveCursor(QTextCursor::End);
  std::string all = Normalised(first);
  for (int i = 0; i < times; ++i) {
    if (asLines) {
      const int count = lines.GetCount();
      FUZZ_CHECK(lines.Add(second) == count);
      const bool atLineStart = all.empty() || all.ends_with("\r\n");
      all += atLineStart ? Normalised(second) + "\r\n" : "\r\n" + Normalised(second);
    } else {
      lines.AppendText(second);
      all = Normalised(all + second);
    }
  }
  FUZZ_CHECK(lines.GetTextStr() == all);
  FUZZ_CHECK(lines.TextLength() == all.size());
  FUZZ_CHECK(pane.textCursor().position() == static_cast<int>(pane.document()->characterCount()) - 1);
  const std::vector<AnsiString> appended = VisualLines(lines, whole);
  if (whole) CheckMakeUp(appended, all);

  // The whole input written at once.
  lines.SetTextStr(input);
  const std::string text = lines.GetTextStr();
  FUZZ_CHECK(text == Normalised(input));
  FUZZ_CHECK(lines.TextLength() == text.size());

  // The appended text written at once shows the same lines; the caret goes to the start on a
  // change and stays at the end when the text is the same.
  pane.moveCursor(QTextCursor::End);
  const int end = pane.textCursor().position();
  lines.SetTextStr(all);
  FUZZ_CHECK(lines.GetTextStr() == all);
  FUZZ_CHECK(pane.textCursor().position() == (all == text ? end : 0));
  FUZZ_CHECK(VisualLines(lines, whole) == appended);

  // Nothing of the input outlives it; else libFuzzer takes what it keeps for a leak and
  // looks for one after each input.
  lines.SetTextStr("");
  fuzz::Settle();
  return 0;
}
