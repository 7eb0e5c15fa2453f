// libFuzzer target: the editor pane's whole-text write and its save to "save.txt". The input
// is a text as a load would assign it; checked, besides crashes:
// - the pane holds the input up to its first NUL with every CR, LF and CR LF as CR LF;
// - its visual lines, put together, are that text without its line breaks;
// - the saved file holds the pane's text byte for byte, and loading it gives the same text;
// - adding the input's second part to the first gives what one write of both would.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ansi.h"
#include "base/files.h"
#include "fuzz/support.h"
#include "fuzz/widgets.h"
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

std::string WithoutBreaks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

TMemo& Pane() {
  fuzz::Application();
  static TMemo* pane = [] {
    auto* memo = new TMemo;
    memo->resize(400, 300);
    return memo;
  }();
  return *pane;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Pane();
  fuzz::ScratchDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  TMemoStrings& lines = Pane().Lines();

  lines.SetTextStr(input);
  const std::string text = lines.GetTextStr();
  FUZZ_CHECK(text == Normalised(input));
  FUZZ_CHECK(lines.TextLength() == text.size());

  const int count = lines.GetCount();
  std::string joined;
  bool whole = true;  // no line was cut at the longest a line reads
  for (int i = 0; i < count; ++i) {
    const AnsiString line = lines.Get(i);
    FUZZ_CHECK(line.size() <= 4096);
    whole = whole && line.size() < 4096;
    joined += line;
  }
  FUZZ_CHECK(lines.Get(count).empty());
  FUZZ_CHECK(lines.LastLine() == (count ? lines.Get(count - 1) : ""));
  if (whole) FUZZ_CHECK(joined == WithoutBreaks(text));

  static const std::string path = fuzz::ScratchDir() + "/save.txt";
  files::SaveFile(path, text);
  const std::string saved = files::LoadFile(path);
  FUZZ_CHECK(saved == text);
  lines.SetTextStr(saved);
  FUZZ_CHECK(lines.GetTextStr() == text);

  const std::size_t split = size ? data[0] % (size + 1) : 0;
  const std::string first = input.substr(0, split), second = input.substr(split);
  lines.SetTextStr(first);
  lines.AppendText(second);
  FUZZ_CHECK(lines.GetTextStr() == Normalised(Normalised(first) + second));
  // Nothing of the input outlives it; else libFuzzer takes what it keeps for a leak and
  // looks for one after each input.
  lines.SetTextStr("");
  fuzz::Settle();
  return 0;
}
