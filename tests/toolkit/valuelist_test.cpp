// The key/value grid: the split rule of its text, the rows and cells the look-ups read, what
// the view shows, and in-place editing of values.
#include "toolkit/valuelist.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using Lines = std::vector<AnsiString>;

Lines LinesOf(const TValueListEditor& grid) {
  Lines out;
  for (int i = 0; i < grid.Strings().GetCount(); ++i) out.push_back(grid.Strings().Get(i));
  return out;
}

struct SplitCase {
  const char* name;
  AnsiString text;
  Lines lines;
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class ValueListSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ValueListSplit, GivesTheLines) {
  TValueListEditor grid;
  grid.Strings().SetTextStr(GetParam().text);
  EXPECT_EQ(LinesOf(grid), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    ValueList, ValueListSplit,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"NoLineEnd", "P1=a", {"P1=a"}},
                      SplitCase{"CrLfAtEndAddsNoLine", "P1=a\r\n", {"P1=a"}},
                      SplitCase{"TwoCrLfAtEnd", "P1=a\r\n\r\n", {"P1=a", ""}},
                      SplitCase{"OnlyCrLf", "\r\n", {""}},
                      SplitCase{"LoneCrAndLf", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
                      SplitCase{"LfCrGivesEmptyLine", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"CrCr", "a\r\rb", {"a", "", "b"}},
                      SplitCase{"NulEndsTheLastLine", "a\r\nb\0c\r\nd"s, {"a", "b"}},
                      SplitCase{"NulAtLineStart", "a\r\n\0b"s, {"a"}},
                      SplitCase{"Utf16", "P\0001\0=\0"s, {"P"}},
                      SplitCase{"ByteOrderMarkKept", "\xEF\xBB\xBFP1=a", {"\xEF\xBB\xBFP1=a"}},
                      SplitCase{"NothingTrimmed", " P1 = a \t\r\n\t", {" P1 = a \t", "\t"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CellCase {
  const char* name;
  AnsiString line;
  AnsiString key;
  AnsiString value;
  friend void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }
};

class ValueListCells : public ::testing::TestWithParam<CellCase> {};

TEST_P(ValueListCells, KeyBeforeFirstEqualsValueAfterIt) {
  TValueListEditor grid;
  grid.Strings().Clear();
  grid.Strings().Add("first=row");
  grid.Strings().Add(GetParam().line);
  EXPECT_EQ(grid.GetCell(0, 2), GetParam().key);
  EXPECT_EQ(grid.GetCell(1, 2), GetParam().value);
  const QAbstractItemModel* model = grid.model();
  EXPECT_EQ(model->data(model->index(1, 0)).toString(), ansi::Decode(GetParam().key));
  EXPECT_EQ(model->data(model->index(1, 1)).toString(), ansi::Decode(GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(
    ValueList, ValueListCells,
    ::testing::Values(CellCase{"Plain", "P0100=Air flow", "P0100", "Air flow"},
                      CellCase{"LeadingEquals", "=desc", "", "desc"},
                      CellCase{"NoEquals", "just text", "", "just text"},
                      CellCase{"EmptyLine", "", "", ""}, CellCase{"OnlyEquals", "=", "", ""},
                      CellCase{"SeveralEquals", "a=b=c", "a", "b=c"},
                      CellCase{"BlanksKept", " P1 = x ", " P1 ", " x "},
                      CellCase{"Czech", "\xC8=\xE8\xE1st", "\xC8", "\xE8\xE1st"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueListGrid, StartsWithOneEmptyRowUnderTheTitles) {
  TValueListEditor grid;
  EXPECT_EQ(LinesOf(grid), Lines{"="});
  EXPECT_EQ(grid.GetCell(0, 0), ansi::FromUtf8("Kód závady"));
  EXPECT_EQ(grid.GetCell(1, 0), ansi::FromUtf8("Informace o závadě"));
  EXPECT_EQ(grid.GetCell(0, 1), "");
  EXPECT_EQ(grid.GetCell(1, 1), "");
  EXPECT_EQ(grid.model()->rowCount(), 1);
  EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(),
            QString::fromUtf8("Kód závady"));
  EXPECT_EQ(grid.columnWidth(0), 99);
  EXPECT_EQ(grid.columnWidth(1), 416);
}

TEST(ValueListGrid, EmptyTableShowsTitlesAndOneBlankRow) {
  TValueListEditor grid;
  grid.Strings().SetTextStr("");
  EXPECT_EQ(grid.Strings().GetCount(), 0);
  EXPECT_EQ(grid.model()->rowCount(), 1);
  EXPECT_EQ(grid.GetCell(0, 0), ansi::FromUtf8("Kód závady"));
  for (int row : {1, 2, -1}) {
    EXPECT_EQ(grid.GetCell(0, row), "");
    EXPECT_EQ(grid.GetCell(1, row), "");
  }
  grid.Strings().Add("K=V");
  EXPECT_EQ(grid.model()->rowCount(), 1);
  EXPECT_EQ(grid.model()->data(grid.model()->index(0, 0)).toString(), QStringLiteral("K"));
  grid.Strings().Add("L=W");
  EXPECT_EQ(grid.model()->rowCount(), 2);
}

TEST(ValueListGrid, RowsFollowTheLinesAndNothingBeyond) {
  TValueListEditor grid;
  grid.Strings().SetTextStr("A=1\nB=2\nA=3");
  EXPECT_EQ(grid.model()->rowCount(), 3);
  EXPECT_EQ(grid.GetCell(1, 3), "3");
  EXPECT_EQ(grid.GetCell(0, 4), "");
  EXPECT_EQ(grid.GetCell(2, 1), "");
  EXPECT_EQ(grid.columnWidth(0), 99) << "a load keeps the column widths";
  EXPECT_THROW(grid.Strings().Get(3), EStringListError);
  try {
    grid.Strings().Get(-1);
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (-1)");
  }
}

TEST(ValueListGrid, TitlesAndWidthsComeFromProperties) {
  TValueListEditor grid;
  grid.setProperty("KeyTitle", QString::fromUtf8("Kód"));
  grid.setProperty("ValueTitle", QStringLiteral("Popis"));
  grid.setProperty("KeyWidth", 50);
  grid.setProperty("ValueWidth", 70);
  EXPECT_EQ(grid.GetCell(0, 0), ansi::FromUtf8("Kód"));
  EXPECT_EQ(grid.GetCell(1, 0), "Popis");
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Popis"));
  grid.Strings().SetTextStr("a=b");
  EXPECT_EQ(grid.columnWidth(0), 50);
  EXPECT_EQ(grid.columnWidth(1), 70);
}

TEST(ValueListGrid, LoadsTenThousandLines) {
  AnsiString text;
  for (int i = 0; i < 10000; ++i)
    text += "P" + std::to_string(i) + "=fault " + std::to_string(i) + "\r\n";
  TValueListEditor grid;
  grid.Strings().SetTextStr(text);
  EXPECT_EQ(grid.Strings().GetCount(), 10000);
  EXPECT_EQ(grid.model()->rowCount(), 10000);
  EXPECT_EQ(grid.GetCell(0, 10000), "P9999");
}

// ---- editing ------------------------------------------------------------------------------

class ValueListEditing : public ::testing::Test {
 protected:
  ValueListEditing() {
    grid.resize(521, 385);
    grid.Strings().SetTextStr("P1=old\nno equals\nP3=x=y");
    grid.show();
    QCoreApplication::processEvents();
  }

  QLineEdit* Edit(int row) {
    const QModelIndex index = grid.model()->index(row, 1);
    grid.setCurrentIndex(index);
    grid.edit(index);
    return grid.findChild<QLineEdit*>();
  }

  TValueListEditor grid;
};

TEST_F(ValueListEditing, OnlyValuesAreEditable) {
  EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_TRUE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(ValueListEditing, EveryKeystrokeWritesTheLine) {
  QLineEdit* editor = Edit(0);
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_N);
  EXPECT_EQ(grid.Strings().Get(0), "P1=n") << "the look-ups see the edit before it is closed";
  for (const QChar ch : QString::fromUtf8("ěž")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(editor, &press);
  }
  EXPECT_EQ(grid.Strings().Get(0), ansi::FromUtf8("P1=něž"));
  EXPECT_EQ(grid.GetCell(1, 1), ansi::FromUtf8("něž"));
}

struct EditCase {
  const char* name;
  int row;
  QString typed;
  AnsiString line;
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

class ValueListEditedLine : public ValueListEditing,
                            public ::testing::WithParamInterface<EditCase> {};

TEST_P(ValueListEditedLine, IsKeyEqualsText) {
  ASSERT_TRUE(grid.model()->setData(grid.model()->index(GetParam().row, 1), GetParam().typed));
  EXPECT_EQ(grid.Strings().Get(GetParam().row), GetParam().line);
  EXPECT_EQ(grid.Strings().GetCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    ValueList, ValueListEditedLine,
    ::testing::Values(EditCase{"Plain", 0, QStringLiteral("new"), "P1=new"},
                      EditCase{"LineWithoutEquals", 1, QStringLiteral("v"), "=v"},
                      EditCase{"FurtherEqualsReplaced", 2, QStringLiteral("z"), "P3=z"},
                      EditCase{"Emptied", 0, QString(), "P1="},
                      EditCase{"OutsideCodePage", 0, QString::fromUtf8("жa"), "P1=?a"},
                      EditCase{"NoBreaks", 0, QStringLiteral("a\r\nb"), "P1=ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueListGrid, EditingTheBlankRowOfAnEmptyTableAddsALine) {
  TValueListEditor grid;
  grid.Strings().Clear();
  ASSERT_TRUE(grid.model()->setData(grid.model()->index(0, 1), QStringLiteral("v")));
  EXPECT_EQ(LinesOf(grid), Lines{"=v"});
}

}  // namespace
