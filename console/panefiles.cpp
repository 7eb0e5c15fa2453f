// The editor pane's files: "load.txt" replaces the pane's text, "save.txt" takes it.
#include "base/files.h"
#include "console/hlform.h"
#include "toolkit/memo.h"

void TMainForm::Button3Click(QObject*) {
  try {
    Memo1->Lines().SetTextStr(files::LoadFile("load.txt"));
    ShowMessage(ansi::FromUtf8("Data načtena ze souboru load.txt"));
  } catch (const EFOpenError&) {
    ShowMessage("Nepodarilo se otevrit soubor");
  } catch (...) {
    ShowMessage("Nastala chyba pri cteni ze souboru");
  }
}

void TMainForm::Button4Click(QObject*) {
  try {
    files::SaveFile("save.txt", Memo1->Lines().GetTextStr());
    ShowMessage(ansi::FromUtf8("Data uložena do souboru save.txt"));
  } catch (const EFCreateError&) {
    ShowMessage("Nepodarilo se otevrit soubor");
  } catch (...) {
    ShowMessage("Nastala chyba pri zapisu do souboru");
  }
}
