// The entry routine: see startup.h.
#include "console/startup.h"

#include "console/hlform.h"
#include "help/viewer.h"
#include "settings/nastform.h"
#include "toolkit/application.h"

int WinMain(TApplication& app) {
  const helpview::ContextHelp contextHelp;  // F1's help system: help files in our viewer
  Nastav = nullptr;
  try {
    app.Initialize();
    app.SetTitle("Rizovivuzov UDEVI");
    app.HelpFile = kHelpFile;
    app.CreateForm(MainForm);
    if (!Nastav) app.CreateForm(Nastav);
    app.Run();
  } catch (const Exception& e) {
    app.ShowException(e);
  }
  return 0;
}
