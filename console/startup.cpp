// The entry routine and its steps: see startup.h.
#include "console/startup.h"

#include "console/hlform.h"
#include "help/viewer.h"
#include "serial/serial.h"
#include "settings/nastform.h"
#include "toolkit/application.h"

int WinMain(TApplication& app) {
  const helpview::ContextHelp contextHelp;  // F1's help system: help files in our viewer
  try {
    app.Initialize();
    app.SetTitle("Rizovivuzov UDEVI");
    app.HelpFile = kHelpFile;
    CreateForms(app);
    app.Run();
  } catch (const Exception& e) {
    app.ShowException(e);
  }
  return 0;
}

void CreateForms(TApplication& app) {
  Nastav = nullptr;
  app.CreateForm(MainForm);
  if (!Nastav) app.CreateForm(Nastav);
}

void SetUpPort(TSerial& port) {
  port.SetBaudRate(9600);
  port.SetParity(0);
  port.SetStopBits(0);
  port.SetByteSize(8);
  port.SetQueueSizes(16000, 50);
  port.SetReadIntervalTimeout(0);
  port.SetReadTotalTimeoutMultiplier(0);
  port.SetReadTotalTimeoutConstant(TMainForm::kReadTimeoutMs);
  port.SetWriteTotalTimeoutMultiplier(2);
  port.SetWriteTotalTimeoutConstant(0);
  port.SetRTS(true);
  port.SetDTR(false);
}
