// For benchmarks of the main window's commands: the window as the start-up makes it, in a
// folder of its own as current directory, its port on a pseudo-terminal.
#pragma once

#include "console/hlform.h"
#include "console/startup.h"
#include "settings/nastform.h"
#include "tests/support/pty.h"
#include "tests/support/tempdir.h"

class ConsoleOnPty {
 public:
  ConsoleOnPty() : cwd_(dir_.path()), links_(7, port.SlavePath()) {
    comm::SetLinkFolders({links_.Path()});
    dir_.write("QUORL.INI", "[PORT]\nPort=7\n");
    app_.Initialize();
    app_.SetTitle("Rizovivuzov UDEVI");
    CreateForms(app_);
    form = MainForm;
  }
  ~ConsoleOnPty() { comm::SetLinkFolders(comm::DefaultLinkFolders()); }

 private:
  TempDir dir_;
  ChangeDir cwd_;

 public:
  testpty::PtyPair port;  // the adapter's side

 private:
  testpty::LinkFolder links_;
  TApplication app_;

 public:
  TMainForm* form = nullptr;  // its port is null when it did not open
};
