// The port settings dialog: see nastform.h.
#include "settings/nastform.h"

#include <cstdio>

#include "base/files.h"
#include "settings/profile.h"
#include "toolkit/messages.h"

TNastav* Nastav = nullptr;

std::string SettingsPath() { return GetCurrentDir() + "/QUORL.INI"; }

TNastav::TNastav(TApplication* owner) : TForm(owner) {
  setupUi(this);
  LoadLayout<TNastav>(this, {{"FormShow", &TNastav::FormShow},
                             {"PortyDropDown", &TNastav::PortyDropDown},
                             {"OKClick", &TNastav::OKClick},
                             {"StornoClick", &TNastav::StornoClick}});
}

void TNastav::FormShow(QObject*) {
  RebuildPortList(true);
  Porty->setFocus();
}

void TNastav::PortyDropDown(QObject*) { RebuildPortList(false); }

// Probes COM1 to COM256 afresh: a port is listed when it could be opened now, or when it is
// the preset port. Every probe handle is closed within its own step.
void TNastav::RebuildPortList(bool selectPreset) {
  Porty->Clear();
  for (int number = 1; number <= 256; ++number) {
    char name[8];
    std::snprintf(name, sizeof name, "COM%i", number);
    const comm::Handle probe = Comm->OpenProbe(name);
    struct Closer {
      comm::Api* api;
      comm::Handle handle;
      ~Closer() {
        if (handle != comm::kInvalidHandle) api->CloseHandle(handle);
      }
    } closer{Comm, probe};
    if (probe != comm::kInvalidHandle || number == PresetPort) Porty->AddObject(name, number);
    if (selectPreset && number == PresetPort) Porty->SetItemIndex(Porty->count() - 1);
  }
}

void TNastav::OKClick(QObject*) {
  TIniFile settings(SettingsPath());
  const int port = Porty->GetObject(Porty->GetItemIndex());
  settings.WriteInteger("PORT", "Port", port);
  msgbox::Show({this, "QUORL",
                ansi::FromUtf8("Nové nastavení se akceptuje až při novém spuštění programu!"),
                msgbox::Icon::Information});
  Owner()->Terminate();
}

void TNastav::StornoClick(QObject*) {
  // The button has set the cancel result already, which ends a modal loop.
  if (Owner()->MainForm() == this) Owner()->Terminate();
}
