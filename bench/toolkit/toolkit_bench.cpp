// Benchmarks of the editor pane and the conversion-table grid, offscreen:
//   toolkit_bench [--benchmark_filter=...]
// AppendText bursts report bytes per second (1 MiB fed in the read command's 64 KiB batches);
// the look-up reports the time of one scan of 10,000 table rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "toolkit/ansi.h"
#include "toolkit/fonts.h"
#include "toolkit/memo.h"
#include "toolkit/valuelist.h"

namespace {

constexpr std::size_t kBurst = 1024 * 1024;
constexpr std::size_t kBatch = 64 * 1024;  // what the read command hands over at most

// The main window's pane: hidden or shown, inside a window of the main window's size.
struct Pane {
  explicit Pane(bool shown) {
    window.resize(1145, 745);
    window.setFont(fonts::Face("MS Sans Serif", 11));
    memo = new TMemo(&window);
    memo->setGeometry(288, 160, 281, 577);
    if (shown) {
      window.show();
      QCoreApplication::processEvents();
    }
  }
  TMemoStrings& lines() { return memo->Lines(); }

  QWidget window;
  TMemo* memo;
};

// Adapter replies: lines of 18 characters and CR LF, or the same bytes with no line break.
AnsiString Reply(std::size_t size, bool lineBreaks) {
  const AnsiString line = lineBreaks ? "41 0C 1A F8 00 3E\r\n" : "41 0C 1A F8 00 3E ";
  AnsiString text;
  text.reserve(size + line.size());
  while (text.size() < size) text += line;
  text.resize(size);
  return text;
}

// args: line breaks (0/1), MiB already in the pane, shown (0/1)
void AppendBurst(benchmark::State& state) {
  const bool lineBreaks = state.range(0) != 0;
  const std::size_t preload = static_cast<std::size_t>(state.range(1)) * kBurst;
  const bool shown = state.range(2) != 0;
  const AnsiString burst = Reply(kBurst, lineBreaks);
  const AnsiString before = Reply(preload, true);
  for (auto _ : state) {
    state.PauseTiming();
    auto pane = std::make_unique<Pane>(shown);
    if (!before.empty()) pane->lines().SetTextStr(before);
    QCoreApplication::processEvents();
    state.ResumeTiming();
    for (std::size_t at = 0; at < burst.size(); at += kBatch)
      pane->lines().AppendText(burst.substr(at, kBatch));
    state.PauseTiming();
    pane.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBurst));
}
BENCHMARK(AppendBurst)
    ->ArgNames({"breaks", "MiB_before", "shown"})
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Args({1, 8, 0})
    ->Args({0, 8, 0})
    ->Args({1, 0, 1})
    ->Args({0, 0, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// One "Zjistit závadu" scan: 10,000 rows, the pane's last line read for each, on a 1 MiB pane.
// arg: the row that matches (0: none), which adds a line in the middle of the scan.
void FaultLookup(benchmark::State& state) {
  Pane pane(false);
  pane.lines().SetTextStr(Reply(kBurst, true) + "P0300");
  const int match = static_cast<int>(state.range(0));
  TValueListEditor grid;
  AnsiString table;
  for (int row = 1; row <= 10000; ++row)
    table += row == match ? AnsiString("P0300=Misfire\r\n")
                          : "P" + std::to_string(10000 + row) + "=fault\r\n";
  grid.Strings().SetTextStr(table);
  const AnsiString prefix = ansi::FromUtf8("Závada:");
  for (auto _ : state) {
    for (int row = 0; row <= grid.Strings().GetCount(); ++row) {
      if (pane.lines().LastLine() == grid.GetCell(0, row))
        pane.lines().Add(prefix + grid.GetCell(1, row));
    }
    state.PauseTiming();
    if (match > 0) pane.lines().Add("P0300");  // the next scan matches again
    state.ResumeTiming();
  }
}
BENCHMARK(FaultLookup)->ArgName("match_row")->Arg(0)->Arg(5000)->Unit(benchmark::kMicrosecond);

// LastLine alone on a 1 MiB pane: read again, and read after a line was added (as a match
// of the look-up adds one).
void LastLine(benchmark::State& state) {
  Pane pane(false);
  pane.lines().SetTextStr(Reply(kBurst, true) + AnsiString(200, 'x'));
  const bool added = state.range(0) != 0;
  const AnsiString line = ansi::FromUtf8("Závada:Vynechávání zapalování");
  for (auto _ : state) {
    if (added) pane.lines().Add(line);
    benchmark::DoNotOptimize(pane.lines().LastLine());
  }
}
BENCHMARK(LastLine)->ArgName("after_add")->Arg(0)->Arg(1);

// The whole-text write of 1 MiB (two texts in turn, so every write changes the pane), and
// the whole-text read.
void SetTextStr(benchmark::State& state) {
  Pane pane(false);
  const AnsiString a = Reply(kBurst, true);
  AnsiString b = a;
  b[0] = 'X';
  bool flip = false;
  for (auto _ : state) {
    pane.lines().SetTextStr((flip = !flip) ? a : b);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBurst));
}
BENCHMARK(SetTextStr)->Unit(benchmark::kMillisecond);

void GetTextStr(benchmark::State& state) {
  Pane pane(false);
  pane.lines().SetTextStr(Reply(kBurst, true));
  for (auto _ : state) benchmark::DoNotOptimize(pane.lines().GetTextStr());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBurst));
}
BENCHMARK(GetTextStr)->Unit(benchmark::kMillisecond);

// Loading the conversion table: 10,000 lines, split and shown.
void GridLoad(benchmark::State& state) {
  AnsiString table;
  for (int i = 0; i < 10000; ++i)
    table += "P" + std::to_string(10000 + i) +
             "=Porucha sn\xEDma\xE8"
             "e polohy " +
             std::to_string(i) + "\r\n";
  TValueListEditor grid;
  grid.resize(521, 385);
  grid.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    grid.Strings().SetTextStr(table);
    QCoreApplication::processEvents();  // the one redraw
  }
}
BENCHMARK(GridLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  fonts::Load();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
