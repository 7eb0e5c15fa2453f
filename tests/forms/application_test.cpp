// The application object: the main-form rule, the exception display, modal loops and
// Terminate, the keys of a form, F1 in a menu.
#include "toolkit/application.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/support/boxes.h"
#include "toolkit/help.h"
#include "toolkit/widgets.h"

namespace {

class PlainForm : public TForm {
 public:
  explicit PlainForm(TApplication* owner) : TForm(owner) {}
};

TForm* innerVariable = nullptr;
TForm* outerSeenWhileConstructing = nullptr;
TForm** outerVariable = nullptr;

// A form that creates another form inside its own constructor, as the main window does when
// the port does not open.
class OuterForm : public TForm {
 public:
  explicit OuterForm(TApplication* owner) : TForm(owner) {
    outerSeenWhileConstructing = *outerVariable;
    PlainForm* inner = nullptr;
    owner->CreateForm(inner);
    innerVariable = inner;
  }
};

class ThrowingForm : public TForm {
 public:
  explicit ThrowingForm(TApplication* owner) : TForm(owner) { throw Exception("broken layout"); }
};

TEST(CreateForm, FirstFormToFinishIsTheMainForm) {
  TApplication app;
  OuterForm* outer = nullptr;
  outerVariable = reinterpret_cast<TForm**>(&outer);
  app.CreateForm(outer);
  EXPECT_EQ(outerSeenWhileConstructing, static_cast<TForm*>(outer))
      << "the variable is set before the constructor runs";
  EXPECT_EQ(app.MainForm(), innerVariable);
  EXPECT_FALSE(outer->isVisible());
}

TEST(CreateForm, ThrowingConstructorClearsTheVariable) {
  TApplication app;
  ThrowingForm* form = reinterpret_cast<ThrowingForm*>(0x1);
  EXPECT_THROW(app.CreateForm(form), Exception);
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(app.MainForm(), nullptr);
}

struct StopCase {
  const char* message;
  const char* shown;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.message)); }

class FullStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(FullStop, AddedAfterCharactersAboveTheStop) {
  TApplication app;
  app.SetTitle("Rizovivuzov UDEVI");
  BoxRecorder boxes;
  app.ShowException(Exception(GetParam().message));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, GetParam().shown);
  EXPECT_EQ(boxes.boxes()[0].caption, "Rizovivuzov UDEVI");
  EXPECT_EQ(boxes.boxes()[0].icon, msgbox::Icon::Stop);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FullStop,
    ::testing::Values(StopCase{"Text exceeds memo capacity", "Text exceeds memo capacity."},
                      StopCase{"List index out of bounds (-1)", "List index out of bounds (-1)"},
                      StopCase{"Ends.", "Ends."}, StopCase{"Ends!", "Ends!"},
                      StopCase{"Ends,", "Ends,"}, StopCase{"Ends ", "Ends "},
                      StopCase{"Ends7", "Ends7."}, StopCase{"Ends?", "Ends?."},
                      StopCase{"Ends/", "Ends/."}, StopCase{"", ""},
                      StopCase{"Ends \xF8", "Ends \xF8."}));

TEST(Protect, EscapedExceptionIsShownAndTheProgramGoesOn) {
  TApplication app;
  BoxRecorder boxes;
  bool after = false;
  app.Protect([] { throw EInvalidOperation("Text exceeds memo capacity"); });
  app.Protect([] { throw std::bad_alloc(); });
  app.Protect([&] { after = true; });
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Text exceeds memo capacity.", "Out of memory."}));
  EXPECT_TRUE(after);
}

TEST(ShowMessage, CarriesTheTitleAndNoIcon) {
  TApplication app;
  app.SetTitle("Rizovivuzov UDEVI");
  BoxRecorder boxes;
  ShowMessage("Autorem programu je: Harvelin  ");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "Rizovivuzov UDEVI");
  EXPECT_EQ(boxes.boxes()[0].icon, msgbox::Icon::None);
  EXPECT_EQ(boxes.boxes()[0].text, "Autorem programu je: Harvelin  ");
}

// The real boxes, as they open: the title, the text, the icon, and one plain "OK" button
// without a picture of the style's own, both for ShowMessage and for the exception display.
class OpenBoxes : public QObject {
 public:
  struct Seen {
    std::string caption, text;
    QMessageBox::Icon icon;
    std::vector<std::string> buttons;
    bool buttonPicture;
  };
  OpenBoxes() { qApp->installEventFilter(this); }
  ~OpenBoxes() override { qApp->removeEventFilter(this); }
  std::vector<Seen> seen;

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (!box || event->type() != QEvent::Show) return false;
    Seen s{box->windowTitle().toStdString(), box->text().toStdString(), box->icon(), {}, false};
    for (QAbstractButton* b : box->buttons()) {
      s.buttons.push_back(b->text().remove(QLatin1Char('&')).toStdString());
      s.buttonPicture = s.buttonPicture || !b->icon().isNull();
    }
    seen.push_back(s);
    QMetaObject::invokeMethod(box, [box] { box->button(QMessageBox::Ok)->click(); }, Qt::QueuedConnection);
    return false;
  }
};

// The style of a desktop session under X11, whose dialog buttons carry pictures.
class PicturedButtons : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

TEST(RealBoxes, PlainOkButtonAndTheirIcon) {
  TApplication app;
  app.SetTitle("Rizovivuzov UDEVI");
  QApplication::setStyle(new PicturedButtons(QStringLiteral("fusion")));
  OpenBoxes open;
  ShowMessage(ansi::FromUtf8("Konverzní data načtena ze souboru ConvertTable.txt"));
  app.ShowException(Exception("Operation not allowed on an empty OLE container"));
  ASSERT_EQ(open.seen.size(), 2u);
  const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Critical};
  const char* texts[] = {"Konverzní data načtena ze souboru ConvertTable.txt",
                         "Operation not allowed on an empty OLE container."};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(open.seen[i].caption, "Rizovivuzov UDEVI");
    EXPECT_EQ(ansi::FromUtf8(open.seen[i].text), ansi::FromUtf8(texts[i]));
    EXPECT_EQ(open.seen[i].icon, icons[i]);
    EXPECT_EQ(open.seen[i].buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(open.seen[i].buttonPicture);
  }
}

TEST(ModalLoop, EndsWithTheResultAndHidesTheForm) {
  TApplication app;
  PlainForm* main = nullptr;
  PlainForm* dialog = nullptr;
  app.CreateForm(main);
  app.CreateForm(dialog);
  QTimer::singleShot(0, dialog, [dialog] {
    EXPECT_TRUE(dialog->isVisible());
    dialog->SetModalResult(mrOk);
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FALSE(app.Terminated());
}

TEST(ModalLoop, CloseRequestCancels) {
  TApplication app;
  PlainForm* main = nullptr;
  PlainForm* dialog = nullptr;
  app.CreateForm(main);
  app.CreateForm(dialog);
  QTimer::singleShot(0, dialog, [dialog] { dialog->close(); });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_FALSE(app.Terminated());
}

TEST(ModalLoop, TerminateEndsModalAndMainLoops) {
  TApplication app;
  PlainForm* main = nullptr;
  PlainForm* dialog = nullptr;
  app.CreateForm(main);
  app.CreateForm(dialog);
  int result = -1;
  QTimer::singleShot(0, main, [&] {
    QTimer::singleShot(0, dialog, [&] { app.Terminate(); });
    result = dialog->ShowModal();
  });
  app.Run();  // returns once the loops have ended
  EXPECT_EQ(result, mrCancel);
  EXPECT_TRUE(app.Terminated());
}

TEST(MainForm, ClosingItTerminates) {
  TApplication app;
  PlainForm* main = nullptr;
  app.CreateForm(main);
  QTimer::singleShot(0, main, [main] { main->Close(); });
  app.Run();
  EXPECT_TRUE(app.Terminated());
  EXPECT_FALSE(main->isVisible());
}

TEST(Run, ShowsTheMainFormOnly) {
  TApplication app;
  PlainForm* main = nullptr;
  PlainForm* other = nullptr;
  app.CreateForm(main);
  app.CreateForm(other);
  bool mainVisible = false, otherVisible = true;
  QTimer::singleShot(0, main, [&] {
    mainVisible = main->isVisible();
    otherVisible = other->isVisible();
    app.Terminate();
  });
  app.Run();
  EXPECT_TRUE(mainVisible);
  EXPECT_FALSE(otherVisible);
}

TEST(Destruction, FormsGoLastCreatedFirst) {
  std::vector<int> order;
  struct Noting : TForm {
    Noting(TApplication* o) : TForm(o) {}
    std::vector<int>* log = nullptr;
    int id = 0;
    ~Noting() override { log->push_back(id); }
  };
  {
    TApplication app;
    Noting* a = nullptr;
    Noting* b = nullptr;
    app.CreateForm(a);
    a->log = &order;
    a->id = 1;
    app.CreateForm(b);
    b->log = &order;
    b->id = 2;
  }
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

// Escape presses the cancel button, Enter the default one or the focused button.
TEST(Keys, EscapeAndEnter) {
  TApplication app;
  PlainForm* form = nullptr;
  app.CreateForm(form);
  auto* area = new QWidget(form);
  form->setCentralWidget(area);
  auto* ok = new QPushButton("OK", area);
  auto* cancel = new QPushButton("Storno", area);
  auto* other = new QWidget(area);
  other->setFocusPolicy(Qt::StrongFocus);
  form->SetDefaultButton(ok);
  form->SetCancelButton(cancel);
  std::vector<std::string> pressed;
  QObject::connect(ok, &QPushButton::clicked, form, [&] { pressed.push_back("ok"); });
  QObject::connect(cancel, &QPushButton::clicked, form, [&] { pressed.push_back("cancel"); });
  form->show();
  other->setFocus();
  QTest::keyClick(other, Qt::Key_Escape);
  QTest::keyClick(other, Qt::Key_Return);
  cancel->setFocus();
  QTest::keyClick(cancel, Qt::Key_Return);
  EXPECT_EQ(pressed, (std::vector<std::string>{"cancel", "ok", "cancel"}));
}

TEST(ContextHelp, F1InAMenuOfTheMainFormAsksForContextZero) {
  TApplication app;
  app.Initialize();
  app.HelpFile = "C:\\x\\Brek.hlp";
  PlainForm* form = nullptr;
  app.CreateForm(form);
  QMenu* menu = form->menuBar()->addMenu("Soubor");
  menu->addAction("Konec");
  std::vector<std::pair<AnsiString, int>> asked;
  helpsys::SetViewer([&](const AnsiString& file, int context) { asked.emplace_back(file, context); });
  form->show();
  QTest::keyClick(form, Qt::Key_F1);  // not in a menu: nothing
  QTest::keyClick(menu, Qt::Key_F1);
  helpsys::SetViewer(nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, "C:\\x\\Brek.hlp");
  EXPECT_EQ(asked[0].second, 0);
}

TEST(ContextHelp, WithoutViewerTellsThatTheFileCannotBeFound) {
  BoxRecorder boxes;
  helpsys::ShowContext("C:\\x\\Brek.hlp", 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, helpsys::NotFoundText("C:\\x\\Brek.hlp"));
}

}  // namespace
