// The fault-code table: loading "ConvertTable.txt" (line rule, messages, count label) and
// the two look-ups, "Hledat chybu" by the code field and "Zjistit závadu" by the pane.
#include <QTableView>
#include <cerrno>

#include "tests/console/fixture.h"
#include "tests/support/file_faults.h"
#include "toolkit/memo.h"
#include "toolkit/valuelist.h"
#include "toolkit/widgets.h"

namespace {

using Lines = std::vector<std::string>;

class Faults : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    TMainForm::CommLayer = &rec;
    Start();
  }
  Lines Table() {
    Lines out;
    for (int i = 0; i < form->ValueListEditor1->Strings().GetCount(); ++i)
      out.push_back(form->ValueListEditor1->Strings().Get(i));
    return out;
  }
  void Load(const std::string& content) {
    dir.write("ConvertTable.txt", content);
    form->Button6->click();
  }
  // A table of lines written in UTF-8 here, stored as the program's 8-bit text.
  void SetTable(const Lines& lines) {
    std::string content;
    for (const auto& l : lines) content += ansi::FromUtf8(l.c_str()) + "\r\n";
    Load(content);
    boxes.clear();
  }
  void Prepare(const Lines& table) {
    if (table == Lines{"<none>"}) SetTable({});
    else if (!table.empty()) SetTable(table);
  }
  std::string Label() { return form->Label2->text().toStdString(); }
};

struct LoadCase {
  std::string content;
  Lines lines;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.content); }

class TableFile : public Faults, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(TableFile, GivesTheLinesAndTheirCount) {
  std::string labelDuringBox;
  BoxRecorder watch([&](const msgbox::Box&) { labelDuringBox = Label(); });
  Load(GetParam().content);
  EXPECT_EQ(Table(), GetParam().lines);
  EXPECT_EQ(watch.texts(), std::vector<std::string>{"Konverzní data načtena ze souboru ConvertTable.txt"});
  EXPECT_EQ(labelDuringBox, "0") << "the count changes only after the box";
  EXPECT_EQ(Label(), std::to_string(GetParam().lines.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Contents, TableFile,
    ::testing::Values(
        LoadCase{"", {}}, LoadCase{"P0301=Misfire", {"P0301=Misfire"}},
        LoadCase{"P0301=Misfire\r\n", {"P0301=Misfire"}},
        LoadCase{"A=1\r\n\r\n", {"A=1", ""}}, LoadCase{"A=1\rB=2\nC=3", {"A=1", "B=2", "C=3"}},
        LoadCase{"A\n\rB", {"A", "", "B"}}, LoadCase{"A=1\r\n\r\nB=2\r\n", {"A=1", "", "B=2"}},
        LoadCase{std::string("A=1\r\nB\0002\r\nC", 12), {"A=1", "B"}},
        LoadCase{std::string("\0A=1", 4), {}},
        LoadCase{std::string("A\0\0B\0", 5), {"A"}},
        LoadCase{"\xEF\xBB\xBFP1=x\n", {"\xEF\xBB\xBFP1=x"}},
        LoadCase{" P1 = x \t", {" P1 = x \t"}},
        LoadCase{"\xD8\xED\xDA=\x9A\xE8\x81\x83\x88\x90\x98", {"\xD8\xED\xDA=\x9A\xE8\x81\x83\x88\x90\x98"}}));

TEST_F(Faults, CellsOfTheRows) {
  SetTable({"P0301=Misfire", "=no code", "no equals", "", " P1 = x ", "A=b=c", "P0301=again"});
  const auto& grid = *form->ValueListEditor1;
  const std::vector<std::pair<std::string, std::string>> rows = {
      {ansi::FromUtf8("Kód závady"), ansi::FromUtf8("Informace o závadě")},
      {"P0301", "Misfire"}, {"", "no code"}, {"", "no equals"}, {"", ""}, {" P1 ", " x "},
      {"A", "b=c"}, {"P0301", "again"}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(grid.GetCell(0, static_cast<int>(r)), rows[r].first) << "row " << r;
    EXPECT_EQ(grid.GetCell(1, static_cast<int>(r)), rows[r].second) << "row " << r;
  }
}

TEST_F(Faults, FailedLoadsKeepTableAndCount) {
  // Before any load: the layout's single line "=" and "0".
  form->Button6->click();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Nepodarilo se otevrit soubor"});
  EXPECT_EQ(Table(), Lines{"="});
  EXPECT_EQ(Label(), "0");
  Load("A=1\nB=2\n");
  boxes.clear();
  ::unlink((dir.path() + "/ConvertTable.txt").c_str());
  ASSERT_EQ(::mkdir((dir.path() + "/ConvertTable.txt").c_str(), 0755), 0);  // a folder of that name
  form->Button6->click();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Nepodarilo se otevrit soubor"});
  EXPECT_EQ(Table(), (Lines{"A=1", "B=2"}));
  EXPECT_EQ(Label(), "2");
}

// Each read of the table in turn fails: the read message, and the table and its count stay
// as the last load left them; interrupted by a signal, the read is made again.
TEST_F(Faults, LoadThatFailsAtAnyReadKeepsTableAndCount) {
  Load("A=1\nB=2\n");
  std::string table;
  for (int i = 0; i < 20000; ++i) table += "P" + std::to_string(i) + "=popis\r\n";  // several reads
  dir.write("ConvertTable.txt", table);
  FileFaults faults;
  form->Button6->click();
  const int reads = faults.Count(FileFaults::kRead);
  ASSERT_GE(reads, 3);
  for (int at = 1; at <= reads; ++at) {
    SCOPED_TRACE("read " + std::to_string(at));
    Load("A=1\nB=2\n");
    dir.write("ConvertTable.txt", table);
    boxes.clear();
    faults.Fail(FileFaults::kRead, at, EIO);
    form->Button6->click();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Nastala chyba pri cteni ze souboru"});
    EXPECT_EQ(Table(), (Lines{"A=1", "B=2"}));
    EXPECT_EQ(Label(), "2");
    faults.Fail(FileFaults::kRead, at, EINTR);
    form->Button6->click();
    EXPECT_EQ(Label(), "20000");
    EXPECT_EQ(form->ValueListEditor1->Strings().Get(19999), "P19999=popis");
  }
}

TEST_F(Faults, SecondLoadReplacesTheFirst) {
  Load("A=1\nB=2\nC=3\n");
  Load("X=9\n");
  EXPECT_EQ(Table(), Lines{"X=9"});
  EXPECT_EQ(Label(), "1");
}

struct FindCase {
  Lines table;  // empty: the table of the layout, "="; {"<none>"}: a loaded empty table
  const char* code;
  const char* before;
  const char* after;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << '"' << c.code << '"'; }

class FindByCode : public Faults, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindByCode, PutsTheLastMatchingDescriptionIntoTheField) {
  const FindCase& c = GetParam();
  Prepare(c.table);
  form->Edit2->setText(QString::fromUtf8(c.before));
  form->Edit3->setText(QString::fromUtf8(c.code));
  form->Button7->click();
  EXPECT_EQ(form->Edit2->text().toStdString(), c.after);
  EXPECT_TRUE(boxes.boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FindByCode,
    ::testing::Values(
        FindCase{{"<none>"}, "Kód závady", "", "Informace o závadě"},
        FindCase{{"<none>"}, "", "old", "old"},
        FindCase{{}, "", "old", ""},
        FindCase{{"P0301=Misfire"}, "P0301", "", "Misfire"},
        FindCase{{"P0301=Misfire"}, "p0301", "old", "old"},
        FindCase{{"P0301=Misfire"}, "P0301 ", "old", "old"},
        FindCase{{" P1 = x"}, " P1 ", "", " x"},
        FindCase{{" P1 = x"}, "P1", "old", "old"},
        FindCase{{"P1=first", "P1=second"}, "P1", "", "second"},
        FindCase{{"no equals", "=begins", "", "Q=1"}, "", "old", ""},
        FindCase{{"no equals", "=begins", "Q=1"}, "", "old", "begins"},
        FindCase{{"Kód závady=mine"}, "Kód závady", "", "mine"}));

struct PaneCase {
  Lines table;
  const char* pane;   // UTF-8
  const char* after;  // UTF-8
};

void PrintTo(const PaneCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.pane)); }

class FaultFromPane : public Faults, public ::testing::WithParamInterface<PaneCase> {};

TEST_P(FaultFromPane, AddsTheFirstMatchAndGoesOnWithTheAddedLine) {
  const PaneCase& c = GetParam();
  Prepare(c.table);
  form->Memo1->Lines().SetTextStr(ansi::FromUtf8(c.pane));
  form->Button5->click();
  EXPECT_EQ(Pane(), ansi::FromUtf8(c.after));
  EXPECT_TRUE(boxes.boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Panes, FaultFromPane,
    ::testing::Values(
        PaneCase{{"<none>"}, "Kód závady", "Kód závady\r\nZávada:Informace o závadě"},
        PaneCase{{"<none>"}, "", ""},
        PaneCase{{}, "", "Závada:\r\n"},
        PaneCase{{"P0301=Misfire"}, "P0301", "P0301\r\nZávada:Misfire"},
        PaneCase{{"P0301=Misfire"}, "x\r\nP0301\r\n", "x\r\nP0301\r\nZávada:Misfire\r\n"},
        PaneCase{{"P0301=Misfire"}, "P0301\r\n\r\n", "P0301\r\n\r\n"},
        PaneCase{{"=empty"}, "P0301\r\n\r\n", "P0301\r\n\r\nZávada:empty\r\n"},
        PaneCase{{"P0301=Misfire"}, "p0301", "p0301"},
        PaneCase{{"P1=a", "P1=b"}, "P1", "P1\r\nZávada:a"},
        PaneCase{{"P1=a", "Závada:a=b", "Závada:b=c"}, "P1",
                 "P1\r\nZávada:a\r\nZávada:b\r\nZávada:c"},
        PaneCase{{"Závada:a=b", "P1=a"}, "P1", "P1\r\nZávada:a"},
        PaneCase{{" P1 = x"}, " P1 ", " P1 \r\nZávada: x"}));

// A line wider than the pane is compared by its last visual piece only.
TEST_F(Faults, WrappedLastLineIsComparedByItsLastPiece) {
  std::string line;
  for (int i = 0; i < 40; ++i) line += "word" + std::to_string(i) + " ";
  line += "P0420";
  form->Memo1->Lines().SetTextStr(line);
  TMemoStrings& lines = form->Memo1->Lines();
  ASSERT_GT(lines.GetCount(), 1);
  const std::string piece = lines.Get(lines.GetCount() - 1);
  ASSERT_NE(piece, line);
  Load(line + "=whole\n" + piece + "=piece\n");
  boxes.clear();
  form->Button5->click();
  EXPECT_EQ(Pane(), line + "\r\n" + ansi::FromUtf8("Závada:piece"));
}

TEST_F(Faults, EditedDescriptionIsWhatTheLookUpsSee) {
  SetTable({"P0301=Misfire", "P0420=Catalyst"});
  QAbstractItemModel* model = form->ValueListEditor1->model();
  const QModelIndex key = model->index(1, 0), value = model->index(1, 1);
  EXPECT_FALSE(model->flags(key) & Qt::ItemIsEditable);
  ASSERT_TRUE(model->flags(value) & Qt::ItemIsEditable);
  ASSERT_TRUE(model->setData(value, QString::fromUtf8("Katalyzátor"), Qt::EditRole));
  EXPECT_EQ(form->ValueListEditor1->Strings().Get(1), ansi::FromUtf8("P0420=Katalyzátor"));
  form->Edit3->setText("P0420");
  form->Button7->click();
  EXPECT_EQ(form->Edit2->text().toStdString(), "Katalyzátor");
  EXPECT_EQ(Label(), "2") << "the count keeps the last load";
}

}  // namespace
