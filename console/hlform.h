// The main window: opens and configures the serial port at creation, and carries the
// commands of the adapter dialogue, the editor pane's files, the fault-code table and its
// look-ups, and the menu.
#pragma once

#include "console/ui_mainform.h"
#include "serial/comm.h"
#include "serial/serial.h"
#include "toolkit/application.h"

class TMainForm : public TForm, public Ui::TMainForm {
  Q_OBJECT

 public:
  explicit TMainForm(TApplication* owner);
  ~TMainForm() override;

  // The open port; null when it did not open (the window is then never shown).
  TSerial* SerialPort = nullptr;

  // The read time-out the port is configured with: a read ends after this long without a byte.
  static constexpr uint32_t kReadTimeoutMs = 1000;

  // The layer that the port is opened through (tests put a fake here before creation).
  static comm::Api* CommLayer;
  // The OLE container's value in the layout; null for the one built into the program
  // (tests put a damaged one here).
  static const std::vector<uint8_t>* LayoutObjectData;

  void rgModeClick(QObject* sender);
  void Button1Click(QObject* sender);  // reads the adapter's reply into the pane
  void Button2Click(QObject* sender);  // sends the command line's text to the adapter
  void Button3Click(QObject* sender);  // loads "load.txt" into the pane
  void Button4Click(QObject* sender);  // saves the pane to "save.txt"
  void Button5Click(QObject* sender);  // adds the fault text for the pane's last line
  void Button6Click(QObject* sender);  // loads the fault-code table "ConvertTable.txt"
  void Button7Click(QObject* sender);  // looks up one fault code in the table
  void SouborKonecClick(QObject* sender);
  void vyber_portClick(QObject* sender);
  void TemataClick(QObject* sender);
  void Autor1Click(QObject* sender);
  void Verze1Click(QObject* sender);
};

// The main window of the run; set while its constructor runs, null when that constructor threw.
extern TMainForm* MainForm;

// The application's help-file setting.
extern const char* const kHelpFile;
