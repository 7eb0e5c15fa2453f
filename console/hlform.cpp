// The main window: its creation (port opened and set up), the layout's events, the menu.
#include "console/hlform.h"

#include <string>

#include "console/startup.h"
#include "help/viewer.h"
#include "helpdoc/helpdoc.h"
#include "settings/nastform.h"
#include "settings/profile.h"

TMainForm* MainForm = nullptr;
comm::Api* TMainForm::CommLayer = &comm::System();
const std::vector<uint8_t>* TMainForm::LayoutObjectData = nullptr;
const char* const kHelpFile = "C:\\Documents and Settings\\vexo\\Plocha\\OBD\\Brek.hlp";

TMainForm::TMainForm(TApplication* owner) : TForm(owner) {
  setupUi(this);
  LoadLayout<TMainForm>(this, {{"rgModeClick", &TMainForm::rgModeClick},
                               {"Button1Click", &TMainForm::Button1Click},
                               {"Button2Click", &TMainForm::Button2Click},
                               {"Button3Click", &TMainForm::Button3Click},
                               {"Button4Click", &TMainForm::Button4Click},
                               {"Button5Click", &TMainForm::Button5Click},
                               {"Button6Click", &TMainForm::Button6Click},
                               {"Button7Click", &TMainForm::Button7Click},
                               {"SouborKonecClick", &TMainForm::SouborKonecClick},
                               {"vyber_portClick", &TMainForm::vyber_portClick},
                               {"TemataClick", &TMainForm::TemataClick},
                               {"Autor1Click", &TMainForm::Autor1Click},
                               {"Verze1Click", &TMainForm::Verze1Click}});
  OleContainer1->LoadFromData(LayoutObjectData ? *LayoutObjectData : helpdoc::Data());
  // No package server or WinHelp viewer here: the primary verb shows the packaged help file
  // in the program's own viewer.
  auto* help = new helpview::HelpWindows(this);
  OleContainer1->SetVerbHandler(
      [help](const ole::Package& object) { help->ShowDocument(object.label, object.file); });

  int port = 1;
  {
    const TIniFile settings(SettingsPath());
    port = settings.ReadInteger("PORT", "Port", 1);
  }

  SerialPort = nullptr;
  try {
    SerialPort = new TSerial(port, *CommLayer);
    SetUpPort(*SerialPort);
    SetCaption("OBDII-diagnostika automobilu (COM" + std::to_string(port) + ")");
  } catch (...) {
    // The port did not open: the settings dialog takes the main window's place. Its
    // construction finishes first, so it becomes the application's main form.
    if (!Nastav) Owner()->CreateForm(Nastav);
    Nastav->PresetPort = 1;
    Nastav->Show();
  }
}

TMainForm::~TMainForm() { delete SerialPort; }

// The commands of the adapter dialogue are in dialogue.cpp, the editor pane's files in
// panefiles.cpp, the fault-code table and its look-ups in faults.cpp.

void TMainForm::SouborKonecClick(QObject*) { Close(); }

void TMainForm::vyber_portClick(QObject*) {
  Nastav->PresetPort = SerialPort->PortNumber;
  Nastav->ShowModal();
}

void TMainForm::TemataClick(QObject*) { OleContainer1->DoVerb(0); }

void TMainForm::Autor1Click(QObject*) { ShowMessage("Autorem programu je: Harvelin  "); }

void TMainForm::Verze1Click(QObject*) {
  ShowMessage(" OBDII-diagnostika automobilu, verze: 1.0, postaveno:  1.6.2009 ");
}
