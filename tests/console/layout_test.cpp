// The main window as its layout leaves it: every component at its place and size with its
// text, font, tab order and handler; the menu; the frame and colour; the initial state.
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTest>

#include "tests/console/fixture.h"
#include "tests/support/ink.h"
#include "toolkit/memo.h"
#include "toolkit/valuelist.h"
#include "toolkit/widgets.h"

namespace {

struct Place {
  const char* name;
  int left, top, width, height;
  const char* text;  // null: not checked
  int pixelFont;     // 11: the window's font, 13: the 10-point labels
};

const Place kPlaces[] = {
    {"Label1", 584, 704, 0, 0, "Počet chyb zadaných v tabulce:", 13},
    {"Label2", 800, 704, 0, 0, "0", 13},
    {"Label3", 592, 136, 0, 0, "Kód závady", 13},
    {"Label4", 584, 248, 0, 0, "Převodní tabulka závad automobilu", 13},
    {"Label5", 288, 136, 0, 0, "Editor odeslaných a přijatých dat sběrnice OBD", 13},
    {"Label6", 16, 576, 0, 0, "Posílání a čtení příkazů", 13},
    {"rgMode", 16, 24, 217, 337, nullptr, 11},
    {"Edit1", 16, 600, 249, 21, "", 11},
    {"Button1", 144, 632, 121, 25, "Vyčíst data z OBD", 11},
    {"Memo1", 288, 160, 281, 577, nullptr, 11},
    {"Button2", 16, 632, 121, 25, "Poslat data do OBD", 11},
    {"Button3", 288, 24, 281, 25, "Načíst data ze souboru", 11},
    {"Button4", 288, 56, 281, 25, "Uložit data do souboru", 11},
    {"Button5", 288, 88, 281, 25, "Zjistit závadu", 11},
    {"ValueListEditor1", 584, 272, 521, 385, nullptr, 11},
    {"Button6", 584, 664, 521, 25, "Načíst převodní tabulku závad", 11},
    {"Edit2", 584, 208, 521, 21, "", 11},
    {"Edit3", 672, 136, 113, 21, "", 11},
    {"Button7", 584, 168, 521, 25, "Hledat chybu", 11},
    {"OleContainer1", 88, 400, 49, 41, nullptr, 11},
};

// Starts with the faces of the real start-up and shows the window, drawn off screen.
class DrawnWindow : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    TMainForm::CommLayer = &rec;
    app.Initialize();
    Start();
    form->setAttribute(Qt::WA_DontShowOnScreen);
    form->show();
  }
};

QString TextOf(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  return {};
}

TEST_F(MainWindow, EveryComponentAtItsPlace) {
  TMainForm::CommLayer = &rec;
  Start();
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.name);
    auto* w = form->findChild<QWidget*>(p.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), form->centralWidget());
    EXPECT_EQ(w->pos(), QPoint(p.left, p.top));
    if (p.width) {
      EXPECT_EQ(w->size(), QSize(p.width, p.height));
    }
    if (p.text) {
      EXPECT_EQ(TextOf(w).toStdString(), p.text);
    }
    EXPECT_EQ(w->font().pixelSize(), p.pixelFont);
    EXPECT_EQ(w->font().family().toStdString(), form->font().family().toStdString());
  }
  EXPECT_EQ(form->centralWidget()->size(), QSize(1145, 745));
  EXPECT_EQ(form->centralWidget()->palette().color(QPalette::Window), QColor(166, 202, 240));
  EXPECT_EQ(form->font().pixelSize(), 11);
  EXPECT_EQ(form->pos(), QPoint(95, 165));
  EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "fixed frame";
  EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  // Labels fit their texts: a longer count grows to the right from the same place.
  const int narrow = form->Label2->width();
  form->Label2->SetText("10000");
  EXPECT_GT(form->Label2->width(), narrow);
  EXPECT_EQ(form->Label2->pos(), QPoint(800, 704));
}

TEST_F(MainWindow, ModeGroupMenuAndTabOrder) {
  TMainForm::CommLayer = &rec;
  Start();
  EXPECT_EQ(form->rgMode->title().toStdString(), "Módy");
  const char* modes[] = {"01 ukázat aktuální data", "02 ukázat data po stránce", "03 ukázat chybové kódy",
                         "04 smazat chybové kódy", "05 výsledky testů - kyslíková čidla",
                         "06 výsledky testů - nespojité sledování", "07 výsledky testů - spojité sledování",
                         "08 speciální kontrolní mód", "09 informace o vozidle"};
  ASSERT_EQ(form->rgMode->Items().size(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(form->rgMode->Items()[i].toStdString(), modes[i]);
  EXPECT_EQ(form->rgMode->ItemIndex(), 0);

  std::vector<std::pair<std::string, std::vector<std::string>>> menus;
  for (QAction* top : form->MainMenu->actions()) {
    std::vector<std::string> items;
    for (QAction* a : top->menu()->actions()) {
      items.push_back(a->text().toStdString());
      EXPECT_TRUE(a->shortcut().isEmpty());
    }
    menus.emplace_back(top->text().toStdString(), items);
  }
  const decltype(menus) expected = {{"Soubor", {"Konec"}},
                                    {"Nastavení", {"Vyběr portu"}},
                                    {"Nápoveda", {"Témata"}},
                                    {"O programu", {"Autor", "Verze"}}};
  EXPECT_EQ(menus, expected);

  // Tab order: the mode group, then the rest as listed; the OLE container takes no focus.
  const char* order[] = {"Edit1", "Button1", "Memo1", "Button2", "Button3", "Button4", "Button5",
                         "ValueListEditor1", "Button6", "Edit2", "Edit3", "Button7"};
  QWidget* w = form->Edit1;
  for (std::size_t i = 1; i < std::size(order); ++i) {
    do w = w->nextInFocusChain(); while (w->focusPolicy() == Qt::NoFocus || !w->objectName().size());
    EXPECT_EQ(w->objectName().toStdString(), order[i]);
  }
  EXPECT_EQ(form->OleContainer1->focusPolicy(), Qt::NoFocus);
}

// Real Tab and Shift+Tab presses from the command field: the whole order and round again,
// through the grid, which keeps its arrow keys for moving between cells.
TEST_F(MainWindow, TabWalksTheWholeOrderThroughTheGrid) {
  TMainForm::CommLayer = &rec;
  Start();
  form->ValueListEditor1->Strings().SetTextStr("A=1\r\nB=2\r\n");
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  form->Edit1->setFocus();
  auto focused = [] {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName().toStdString() : std::string("(none)");
  };
  const std::vector<std::string> order = {
      "Edit1",   "Button1",          "Memo1",   "Button2", "Button3", "Button4", "Button5",
      "ValueListEditor1", "Button6", "Edit2", "Edit3",   "Button7", "rgMode0", "Edit1"};
  std::vector<std::string> forward{focused()};
  for (std::size_t i = 1; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    forward.push_back(focused());
  }
  EXPECT_EQ(forward, order);
  std::vector<std::string> back{focused()};
  for (std::size_t i = 1; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    back.push_back(focused());
  }
  EXPECT_EQ(back, std::vector<std::string>(order.rbegin(), order.rend()));

  // In the grid the arrow keys move between the cells.
  TValueListEditor* grid = form->ValueListEditor1;
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, 0));
  QTest::keyClick(grid, Qt::Key_Right);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 1));
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 1));
  QTest::keyClick(grid, Qt::Key_Left);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 0));
  EXPECT_EQ(focused(), "ValueListEditor1");
}

// The grid's title row is drawn in the window's face, as its cells are: ink of one colour (the
// bitmap face, not an anti-aliased one) and of the size the title has in the window's font.
TEST_F(DrawnWindow, GridTitlesInTheWindowsFace) {
  TValueListEditor* grid = form->ValueListEditor1;
  QHeaderView* header = grid->horizontalHeader();
  const QString titles[] = {grid->KeyTitle(), grid->ValueTitle()};
  for (int section = 0; section < 2; ++section) {
    SCOPED_TRACE(titles[section].toStdString());
    const QRect cell(header->sectionViewportPosition(section), 0, header->sectionSize(section),
                     header->height());
    const ink::Ink got = ink::Taken(
        header, cell,
        [grid] {
          grid->setKeyTitle({});
          grid->setValueTitle({});
        },
        [grid, &titles] {
          grid->setKeyTitle(titles[0]);
          grid->setValueTitle(titles[1]);
        });
    const ink::Ink want = ink::Text(form->font(), titles[section]);
    EXPECT_EQ(got.colours, 1);
    EXPECT_EQ(got.box.size(), want.box.size());
  }
}

// The mode group's caption sits on the frame's top edge, as a radio group draws it: the top
// line of the frame runs through the caption's letters, and is broken where they stand.
TEST_F(DrawnWindow, ModeCaptionOnTheFramesTopEdge) {
  TRadioGroup* group = form->rgMode;
  const QImage drawn = ink::Render(group);
  // The frame's top edge: the first row, right of the caption, that is not the background.
  const int x = group->width() - 20;
  int frameTop = 0;
  while (frameTop < drawn.height() && drawn.pixel(x, frameTop) == drawn.pixel(x, 0)) ++frameTop;
  // The caption's letters: pixels of the text colour in the caption's place, the rows of one
  // line of text at the top, left of the first item's text.
  const QRgb text = group->palette().color(QPalette::WindowText).rgb();
  QRect letters;
  for (int y = 0; y < QFontMetrics(group->font()).height(); ++y)
    for (int px = 0; px < 60; ++px)
      if (drawn.pixel(px, y) == text) letters |= QRect(px, y, 1, 1);
  const ink::Ink want = ink::Text(form->font(), group->title());
  EXPECT_EQ(letters.size(), want.box.size());
  EXPECT_GE(letters.left(), 8);
  EXPECT_LE(letters.left(), 10);
  EXPECT_LT(letters.top(), frameTop);
  EXPECT_GT(letters.bottom(), frameTop);
  // Between the letters the frame line is not drawn.
  int lineInCaption = 0;
  for (int px = letters.left(); px <= letters.right(); ++px)
    if (drawn.pixel(px, frameTop) == drawn.pixel(x, frameTop)) ++lineInCaption;
  EXPECT_EQ(lineInCaption, 0);
}

// The 10-point labels: "MS Sans Serif" at a character height of 13 pixels, the bitmap face's
// 16-pixel cell. Each label's drawn text is as wide as the layout gives the label (to within
// a few pixels), one line of 16 pixels, in one colour of ink.
TEST_F(DrawnWindow, TenPointLabelsFillTheirWidths) {
  const struct {
    const char* name;
    int width;
  } labels[] = {{"Label1", 188}, {"Label2", 7},   {"Label3", 71},
                {"Label4", 210}, {"Label5", 281}, {"Label6", 136}};
  QWidget* area = form->centralWidget();
  for (const auto& l : labels) {
    SCOPED_TRACE(l.name);
    auto* label = form->findChild<TLabel*>(l.name);
    ASSERT_NE(label, nullptr);
    const QRect place = QRect(label->pos(), QSize(l.width + 40, 24)).adjusted(-4, -4, 0, 0);
    const QString text = label->text();
    const ink::Ink got = ink::Taken(
        area, place, [label] { label->setText(QString()); }, [label, text] { label->setText(text); });
    EXPECT_EQ(got.colours, 1);
    EXPECT_NEAR(got.box.width(), l.width, 3);
    EXPECT_EQ(label->size(), QSize(l.width, 16));
  }
}

TEST_F(MainWindow, InitialState) {
  TMainForm::CommLayer = &rec;
  Start();
  for (QLineEdit* edit : {form->Edit1, form->Edit2, form->Edit3}) {
    edit->setText(QString(100000, 'x'));
    EXPECT_EQ(edit->text().size(), 100000) << "no length limit of its own";
    edit->clear();
  }
  EXPECT_TRUE(form->Edit1->text().isEmpty());
  EXPECT_TRUE(form->Edit2->text().isEmpty());
  EXPECT_TRUE(form->Edit3->text().isEmpty());
  EXPECT_EQ(Pane(), "");
  EXPECT_EQ(form->ValueListEditor1->Strings().GetCount(), 1);
  EXPECT_EQ(form->ValueListEditor1->Strings().Get(0), "=");
  EXPECT_EQ(form->ValueListEditor1->GetCell(0, 0), ansi::FromUtf8("Kód závady"));
  EXPECT_EQ(form->ValueListEditor1->GetCell(1, 0), ansi::FromUtf8("Informace o závadě"));
  EXPECT_EQ(form->Label2->text().toStdString(), "0");
  EXPECT_FALSE(form->OleContainer1->isVisibleTo(form));
  EXPECT_TRUE(form->OleContainer1->HasObject());
  EXPECT_EQ(form->OleContainer1->ObjectLabel(), "Help.hlp");
}

}  // namespace
