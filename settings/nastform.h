// The port settings dialog: lists the serial ports that can be opened now (and always the
// preset port), stores the chosen port in "QUORL.INI" and ends the program, so that the
// new port is used at the next start. Shown modally from the main window's menu, or as the
// only window when the configured port could not be opened at start-up.
#pragma once

#include "serial/comm.h"
#include "settings/ui_nastform.h"
#include "toolkit/application.h"

class TNastav : public TForm, public Ui::TNastav {
  Q_OBJECT

 public:
  explicit TNastav(TApplication* owner);

  // The port that every show lists and selects, when it lies within 1 to 256.
  int PresetPort = 0;

  // The layer that the probe of the port list goes through (tests put a fake here).
  comm::Api* Comm = &comm::System();

  void FormShow(QObject* sender);
  void PortyDropDown(QObject* sender);
  void OKClick(QObject* sender);
  void StornoClick(QObject* sender);

 private:
  void RebuildPortList(bool selectPreset);
};

// The one dialog of the run, owned by the application object; null until it is created.
extern TNastav* Nastav;

// The settings file's path: the current directory, "/", "QUORL.INI".
std::string SettingsPath();
