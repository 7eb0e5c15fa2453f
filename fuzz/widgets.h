// What the fuzz targets of widgets share: one Qt application per process, made on first use
// rather than once per input, and the event handling between two inputs.
#pragma once

#include <QApplication>

namespace fuzz {

// The process's one QApplication, on the offscreen platform unless another one is asked for.
// It lives until the process ends.
inline QApplication& Application() {
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Handles what the input's work posted, as the event loop does between two commands: without
// it the posted events of every input pile up and each input looks like a leak.
inline void Settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace fuzz
