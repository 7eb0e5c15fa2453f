// libFuzzer target: the conversion table's line rule. The input is the content of a table
// file as the grid's lines take it; the lines, their count, the grid's rows and every cell the
// look-ups read are checked against a splitter written here from the rule's wording.
#include <QAbstractItemModel>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ansi.h"
#include "fuzz/support.h"
#include "fuzz/widgets.h"
#include "toolkit/valuelist.h"

namespace {

// Up to the first NUL; a line ends at CR, at LF, or at CR LF taken as one; a break at the end
// adds no line, and empty content has none.
std::vector<std::string> Lines(std::string_view content) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // bytes since the last line end
  for (std::size_t i = 0; i < content.size() && content[i] != '\0'; ++i) {
    const char c = content[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

TValueListEditor& Grid() {
  fuzz::Application();
  static TValueListEditor* grid = new TValueListEditor;
  return *grid;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Grid();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  TValueListEditor& grid = Grid();
  TValueListStrings& strings = grid.Strings();
  strings.SetTextStr(content);

  const std::vector<std::string> want = Lines(content);
  const int n = static_cast<int>(want.size());
  FUZZ_CHECK(strings.GetCount() == n);
  FUZZ_CHECK(grid.model()->rowCount() == std::max(n, 1));  // a blank row when there is none
  FUZZ_CHECK(grid.GetCell(0, 0) == ansi::FromUtf8("Kód závady"));
  FUZZ_CHECK(grid.GetCell(1, 0) == ansi::FromUtf8("Informace o závadě"));
  for (int i = 0; i < n; ++i) {
    const std::string& line = want[static_cast<std::size_t>(i)];
    FUZZ_CHECK(strings.Get(i) == line);
    const std::size_t eq = line.find('=');
    const std::string code = eq == std::string::npos ? "" : line.substr(0, eq);
    const std::string description = eq == std::string::npos ? line : line.substr(eq + 1);
    FUZZ_CHECK(grid.GetCell(0, i + 1) == code);
    FUZZ_CHECK(grid.GetCell(1, i + 1) == description);
  }
  if (n == 0) FUZZ_CHECK(grid.GetCell(0, 1).empty() && grid.GetCell(1, 1).empty());
  for (int index : {-1, n}) {
    bool thrown = false;
    try {
      strings.Get(index);
    } catch (const EStringListError&) {
      thrown = true;
    }
    FUZZ_CHECK(thrown);
  }
  // Nothing of the input outlives it; else libFuzzer takes what it keeps for a leak and
  // looks for one after each input.
  strings.SetTextStr("");
  fuzz::Settle();
  return 0;
}
