// obdii-diagnostika: a diagnostic console for cars with an OBD-II interface.
#include <QApplication>

#include "console/startup.h"
#include "toolkit/application.h"

int main(int argc, char** argv) {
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
