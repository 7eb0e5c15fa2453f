// The help command's latency: from the "Témata" menu item of a real main window (its port on
// a pseudo-terminal) to the first paint of the viewer's contents topic, (a) when the viewer
// opens anew (the packaged file read, the model built, the window laid out and painted) and
// (b) when it is open and comes to the front; and the reading of the file into the model
// alone. Prints the median and the range of each; the target is under 200 ms for (a).
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextBrowser>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/console_on_pty.h"
#include "help/viewer.h"

namespace {

// Notes the first paint of a widget.
class PaintWatch : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted = true;
    return false;
  }
};

void Report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s median %7.2f ms   min %7.2f ms   max %7.2f ms   (%zu runs)\n", what,
              ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
}

// Clicks "Témata" and waits for the viewer's text to be painted; returns milliseconds.
double ClickToShown(TMainForm* form, helpview::HelpWindows* windows) {
  QElapsedTimer t;
  t.start();
  form->Temata->trigger();  // the command runs from the event loop, as after a real click
  helpview::HelpViewer* viewer = nullptr;
  while (!(viewer = windows->Find("Help.hlp")) && t.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (!viewer) return -1;
  PaintWatch watch;
  viewer->ScrollingRegion()->viewport()->installEventFilter(&watch);
  viewer->ScrollingRegion()->viewport()->update();
  while (!watch.painted && t.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double ms = t.nsecsElapsed() / 1e6;
  viewer->ScrollingRegion()->viewport()->removeEventFilter(&watch);
  return watch.painted ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  ConsoleOnPty console;
  TMainForm* form = console.form;
  form->Show();
  auto* windows = form->findChild<helpview::HelpWindows*>();
  if (!form->SerialPort || !windows) {
    std::fprintf(stderr, "the main window did not start\n");
    return 1;
  }
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

  constexpr int kRuns = 30;
  std::vector<double> fresh, again, model;
  for (int i = 0; i < kRuns; ++i) {
    const double ms = ClickToShown(form, windows);
    if (ms < 0) {
      std::fprintf(stderr, "the viewer did not show its contents\n");
      return 1;
    }
    fresh.push_back(ms);
    again.push_back(ClickToShown(form, windows));
    windows->Find("Help.hlp")->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QElapsedTimer t;
    t.start();
    const helpview::Model m = helpview::LoadModel(form->OleContainer1->ObjectFile());
    model.push_back(t.nsecsElapsed() / 1e6);
  }
  std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
  Report("click to shown contents, viewer opened anew", fresh);
  Report("click to shown contents, viewer already open", again);
  Report("Help.hlp read into the viewer's model", model);
  return 0;
}
