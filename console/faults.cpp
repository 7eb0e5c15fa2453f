// The fault-code conversion table and the two look-ups in it.
#include "base/files.h"
#include "console/hlform.h"
#include "toolkit/memo.h"
#include "toolkit/valuelist.h"
#include "toolkit/widgets.h"

void TMainForm::Button6Click(QObject*) {
  try {
    ValueListEditor1->Strings().SetTextStr(files::LoadFile("ConvertTable.txt"));
    ShowMessage(ansi::FromUtf8("Konverzní data načtena ze souboru ConvertTable.txt"));
    Label2->SetText(std::to_string(ValueListEditor1->Strings().GetCount()));
  } catch (const EFOpenError&) {
    ShowMessage("Nepodarilo se otevrit soubor");
  } catch (...) {
    ShowMessage("Nastala chyba pri cteni ze souboru");
  }
}

// Every row, the title row included; the last row whose key equals the code wins.
void TMainForm::Button7Click(QObject*) {
  for (int row = 0; row <= ValueListEditor1->Strings().GetCount(); ++row) {
    if (ValueListEditor1->GetCell(0, row) == ::GetText(Edit3))
      ::SetText(Edit2, ValueListEditor1->GetCell(1, row));
  }
}

// The pane's last line is read afresh for every row, so a line added by a match is what the
// following rows are compared with.
void TMainForm::Button5Click(QObject*) {
  const AnsiString prefix = ansi::FromUtf8("Závada:");
  TMemoStrings& lines = Memo1->Lines();
  for (int row = 0; row <= ValueListEditor1->Strings().GetCount(); ++row) {
    if (lines.LastLine() == ValueListEditor1->GetCell(0, row))
      lines.Add(prefix + ValueListEditor1->GetCell(1, row));
  }
}
