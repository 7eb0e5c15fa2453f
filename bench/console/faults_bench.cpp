// The fault-code table through the main window's commands: loading a 10,000-line
// "ConvertTable.txt", "Hledat chybu" and "Zjistit závadu" on it with 1 MiB in the pane.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "console/hlform.h"
#include "console/startup.h"
#include "settings/nastform.h"
#include "tests/support/boxes.h"
#include "tests/support/recording_comm.h"
#include "tests/support/tempdir.h"
#include "toolkit/memo.h"
#include "toolkit/valuelist.h"

namespace {

// A main window on a fake port in a folder with a table of generic codes.
struct Console {
  Console() : cwd(dir.path()) {
    std::string table;
    for (int i = 0; i < 10000; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "P%04X=Popis z\xE1vady %d, okruh sn\xEDma\xE8\x65 %d\r\n", i, i, i % 7);
      table += line;
    }
    dir.write("ConvertTable.txt", table);
    TMainForm::CommLayer = &comm;
    CreateForms(app);
    form = MainForm;
    std::string pane;
    while (pane.size() < (1u << 20)) pane += "41 0C 1A F8 00 3E\r\n";
    pane += "P270F";  // a code near the end of the table
    form->Memo1->Lines().SetTextStr(pane);
  }
  ~Console() { TMainForm::CommLayer = &comm::System(); }

  TempDir dir;
  ChangeDir cwd;
  RecordingComm comm;
  TApplication app;
  BoxRecorder boxes;
  TMainForm* form = nullptr;
};

std::unique_ptr<Console> console;  // made on first use, gone before Qt

Console& TheConsole() {
  if (!console) console = std::make_unique<Console>();
  return *console;
}

void LoadTable(benchmark::State& state) {
  Console& c = TheConsole();
  for (auto _ : state) c.form->Button6->click();
  state.counters["lines"] = c.form->ValueListEditor1->Strings().GetCount();
}
BENCHMARK(LoadTable)->Unit(benchmark::kMillisecond);

void FindByCode(benchmark::State& state) {
  Console& c = TheConsole();
  c.form->Button6->click();
  c.form->Edit3->setText("P2710");
  for (auto _ : state) c.form->Button7->click();
}
BENCHMARK(FindByCode)->Unit(benchmark::kMillisecond);

void FaultFromPane(benchmark::State& state) {
  Console& c = TheConsole();
  c.form->Button6->click();
  c.form->Memo1->Lines().GetCount();  // the pane laid out once, as a shown pane is
  for (auto _ : state) {
    c.form->Button5->click();
    state.PauseTiming();
    c.form->Memo1->Lines().AppendText("\r\nP270F");  // the next code on the last line
    state.ResumeTiming();
  }
}
BENCHMARK(FaultFromPane)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  console.reset();
  return 0;
}
