// obdii-diagnostika: a diagnostic console for cars with an OBD-II interface.
#include <QApplication>
#include <csignal>

#include "console/startup.h"
#include "toolkit/application.h"

int main(int argc, char** argv) {
  // A write beyond the file-size limit, or to a port whose device went away, then fails with
  // EFBIG or EPIPE, which every writer reports, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // The program takes no arguments of its own, and hands none to Qt either.
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication qt(qtArgc, argv);
  int code = 0;
  {
    TApplication app;
    code = WinMain(app);
  }  // the windows go here, the dialog first, then the main window, which closes the port
  return code;
}
