// The main window as the start-up makes it, in a folder of its own as current directory,
// with its port on a pseudo-terminal (or a recording fake) and message boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "console/hlform.h"
#include "settings/nastform.h"
#include "console/startup.h"
#include "tests/support/boxes.h"
#include "tests/support/pty.h"
#include "tests/support/recording_comm.h"
#include "tests/support/tempdir.h"

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd = std::make_unique<ChangeDir>(dir.path());
    links = std::make_unique<testpty::LinkFolder>(7, port.SlavePath());
    comm::SetLinkFolders({links->Path()});
    dir.write("QUORL.INI", "[PORT]\nPort=7\n");
    app.SetTitle("Rizovivuzov UDEVI");
    app.HelpFile = kHelpFile;
  }
  void TearDown() override {
    comm::SetLinkFolders(comm::DefaultLinkFolders());
    TMainForm::CommLayer = &comm::System();
    MainForm = nullptr;
    Nastav = nullptr;
  }
  // Creates both windows as the start-up does.
  void Start() {
    CreateForms(app);
    form = MainForm;
  }
  // The pane's whole text.
  std::string Pane() { return form->Memo1->Lines().GetTextStr(); }

  TempDir dir;
  std::unique_ptr<ChangeDir> cwd;
  testpty::PtyPair port;
  std::unique_ptr<testpty::LinkFolder> links;
  RecordingComm rec;  // the port layer when a test sets TMainForm::CommLayer = &rec
  TApplication app;
  BoxRecorder boxes;
  TMainForm* form = nullptr;
};
