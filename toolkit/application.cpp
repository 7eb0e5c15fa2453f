// The application object and the form base: see application.h.
#include "toolkit/application.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <algorithm>
#include <limits>

#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/help.h"
#include "toolkit/messages.h"
#include "toolkit/widgets.h"

TApplication* Application = nullptr;

namespace {

// F1 while a menu of the main form is open, or its menu bar is active, asks for context 0.
class MenuHelpFilter : public QObject {
 public:
  explicit MenuHelpFilter(TApplication* app) : app_(app) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !BelongsToMainMenu(w)) return false;
    app_->Protect([this] { app_->ContextHelp(0); });
    return true;
  }

 private:
  bool BelongsToMainMenu(QWidget* w) const {
    if (!qobject_cast<QMenu*>(w) && !qobject_cast<QMenuBar*>(w)) return false;
    TForm* main = app_->MainForm();
    for (QWidget* p = w; p; p = p->parentWidget())
      if (p == main) return true;
    return false;
  }

  TApplication* app_;
};

}  // namespace

AnsiString WithFullStop(const AnsiString& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void ShowMessage(const AnsiString& text) {
  msgbox::Show({nullptr, Application ? Application->Title() : AnsiString(), text, msgbox::Icon::None});
}

TApplication::TApplication() { Application = this; }

TApplication::~TApplication() {
  while (!forms_.empty()) delete forms_.back();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  qApp->setQuitOnLastWindowClosed(false);
  fonts::Load();
  auto* filter = new MenuHelpFilter(this);
  filter->setParent(&context_);
  qApp->installEventFilter(filter);
}

void TApplication::RemoveForm(TForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::FormConstructed(TForm* form) {
  if (!mainForm_) mainForm_ = form;
}

void TApplication::Run() {
  if (mainForm_) mainForm_->Show();
  if (terminated_) return;
  QEventLoop loop;
  EnterLoop(&loop);
  loop.exec();
  LeaveLoop(&loop);
}

void TApplication::LeaveLoop(QEventLoop* loop) {
  loops_.erase(std::remove(loops_.begin(), loops_.end(), loop), loops_.end());
}

void TApplication::Terminate() {
  terminated_ = true;
  QMetaObject::invokeMethod(
      &context_,
      [this] {
        for (QEventLoop* loop : loops_) loop->exit(0);
      },
      Qt::QueuedConnection);
}

void TApplication::ShowException(const Exception& e) {
  msgbox::Show({nullptr, title_, WithFullStop(e.Message()), msgbox::Icon::Stop});
}

void TApplication::Protect(const std::function<void()>& command) {
  try {
    command();
  } catch (const Exception& e) {
    ShowException(e);
  } catch (const std::bad_alloc&) {
    ShowException(EOutOfMemory("Out of memory"));
  } catch (const std::exception& e) {
    ShowException(Exception(e.what()));
  }
}

void TApplication::ContextHelp(int context) { helpsys::ShowContext(HelpFile, context); }

TForm::TForm(TApplication* owner) : QMainWindow(nullptr), owner_(owner) { owner_->AddForm(this); }

TForm::~TForm() { owner_->RemoveForm(this); }

void TForm::Show() {
  show();
  raise();
  activateWindow();
}

int TForm::ShowModal() {
  modalResult_ = mrNone;
  setWindowModality(Qt::ApplicationModal);
  Show();
  QEventLoop loop;
  modalLoop_ = &loop;
  owner_->EnterLoop(&loop);
  while (modalResult_ == mrNone) {
    if (owner_->Terminated()) {
      modalResult_ = mrCancel;
      break;
    }
    loop.exec();
  }
  owner_->LeaveLoop(&loop);
  modalLoop_ = nullptr;
  hide();
  setWindowModality(Qt::NonModal);
  return modalResult_;
}

void TForm::SetModalResult(int result) {
  modalResult_ = result;
  if (result != mrNone && modalLoop_) modalLoop_->quit();
}

void TForm::Close() { close(); }

void TForm::SetCaption(const AnsiString& caption) {
  const QString text = ansi::Decode(caption);
  if (windowTitle() != text) setWindowTitle(text);
}

AnsiString TForm::Caption() const { return ansi::Encode(windowTitle()); }

void TForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The native window exists now and is not mapped yet.
  const QString frameKind = property("Frame").toString();
  if (frameKind == QLatin1String("bsSingle")) frame::Fix(this, frame::Kind::Single);
  if (frameKind == QLatin1String("bsDialog")) frame::Fix(this, frame::Kind::Dialog);
  if (!event->spontaneous() && onShow_) onShow_();
}

void TForm::closeEvent(QCloseEvent* event) {
  if (modalLoop_) {
    // Inside a modal loop a close request is a cancel; the loop hides the form.
    SetModalResult(mrCancel);
    event->ignore();
    return;
  }
  event->accept();
  if (owner_->MainForm() == this) owner_->Terminate();
}

void TForm::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape && cancelButton_ && cancelButton_->isEnabled()) {
    cancelButton_->click();
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
    QAbstractButton* target = focused ? focused : defaultButton_;
    if (target && target->isEnabled()) {
      target->click();
      return;
    }
  }
  QMainWindow::keyPressEvent(event);
}

void TForm::ApplySettings() {
  const QSize client = size();
  if (QWidget* area = centralWidget()) {
    area->setFixedSize(client);
    const QString color = property("Color").toString();
    if (!color.isEmpty()) {
      QPalette p = area->palette();
      p.setColor(QPalette::Window, QColor(color));
      area->setPalette(p);
      area->setAutoFillBackground(true);
    }
  }
  const QString face = property("FontFace").toString();
  const int pixels = property("PixelFont").toInt();
  const QByteArray faceName = face.toLatin1();
  if (!face.isEmpty() && pixels > 0) setFont(fonts::Face(faceName.constData(), pixels));
  for (QWidget* w : findChildren<QWidget*>()) {
    const int px = w->property("PixelFont").toInt();
    const bool bold = w->property("BoldFont").toBool();
    if (px > 0 || bold) {
      QFont f = w->font();
      if (px > 0) f.setPixelSize(px);
      f.setBold(bold);
      w->setFont(f);
    }
    // Edit fields have no length limit of their own (Qt's default is 32767 characters).
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setMaxLength(std::numeric_limits<int>::max());
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      if (b->isDefault()) defaultButton_ = b;
      if (b->property("Cancel").toBool()) cancelButton_ = b;
      b->setAutoDefault(false);
    }
  }
  const QString frame = property("Frame").toString();
  if (frame == QLatin1String("bsDialog")) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  } else if (frame == QLatin1String("bsSingle")) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
  }
  adjustSize();
  setFixedSize(sizeHint());
  if (property("Left").isValid()) move(property("Left").toInt(), property("Top").toInt());
}

void TForm::BindLayout(
    const std::vector<std::pair<QString, std::function<void(QObject*)>>>& table) {
  auto find = [&](const QString& name) -> std::function<void(QObject*)> {
    for (const auto& [n, fn] : table)
      if (n == name) return fn;
    throw Exception("Handler " + name.toStdString() + " not found");
  };
  QList<QObject*> objects = findChildren<QObject*>();
  objects.prepend(this);
  for (QObject* obj : objects) {
    for (const char* event : {"OnClick", "OnShow", "OnDropDown"}) {
      const QString name = obj->property(event).toString();
      if (name.isEmpty()) continue;
      auto handler = find(name);
      TApplication* app = owner_;
      auto run = [app, handler, obj] { app->Protect([&] { handler(obj); }); };
      const QByteArray ev(event);
      if (ev == "OnShow" && obj == this) {
        onShow_ = run;
      } else if (ev == "OnDropDown" && qobject_cast<TComboBox*>(obj)) {
        static_cast<TComboBox*>(obj)->OnDropDown = run;
      } else if (auto* rg = qobject_cast<TRadioGroup*>(obj); rg && ev == "OnClick") {
        rg->OnClick = run;
      } else if (auto* button = qobject_cast<QAbstractButton*>(obj); button && ev == "OnClick") {
        connect(button, &QAbstractButton::clicked, this, [this, button, run] {
          const int result = button->property("ModalResult").toInt();
          if (result != mrNone) SetModalResult(result);
          run();
        });
      } else if (auto* action = qobject_cast<QAction*>(obj); action && ev == "OnClick") {
        // A menu command runs once the menu has closed and finished with the event, as a
        // posted command message does: a modal loop inside it then leaves no menu half-open.
        connect(action, &QAction::triggered, this, run, Qt::QueuedConnection);
      } else {
        throw Exception("Event " + ev.toStdString() + " cannot be bound on " +
                        obj->objectName().toStdString());
      }
    }
  }
}
