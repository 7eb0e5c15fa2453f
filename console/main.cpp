// obdii-diagnostika: a diagnostic console for cars with an OBD-II interface.
#include <signal.h>

#include <QApplication>
#include <csignal>

#include "console/startup.h"
#include "serial/locks.h"
#include "toolkit/application.h"

namespace {

// SIGTERM (a desktop ending a window that does not answer, also during a read that never
// ends), SIGINT and SIGHUP end the program at once, from wherever it is: the port's lock
// files go first, the kernel releases the port with the process, and the process ends by the
// signal, as its sender expects. Only async-signal-safe steps run here.
void EndBySignal(int number) {
  comm::locks::ReleaseAllForExit();
  raise(number);  // the default action again (SA_RESETHAND), not held back (SA_NODEFER)
}

void EndCleanlyOnTerminatingSignals() {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction action {}, previous {};
    action.sa_handler = EndBySignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, &previous);
    // A signal that our starter ignores (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN) sigaction(number, &previous, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A write beyond the file-size limit, or to a port whose device went away, then fails with
  // EFBIG or EPIPE, which every writer reports, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // The program takes no arguments of its own, and hands none to Qt either.
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication qt(qtArgc, argv);
  EndCleanlyOnTerminatingSignals();
  int code = 0;
  {
    TApplication app;
    code = WinMain(app);
  }  // the windows go here, the dialog first, then the main window, which closes the port
  return code;
}
