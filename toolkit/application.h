// The application object and the form base: the main-form rule (the first form whose
// construction finishes is the main form), the run and terminate cycle, modal loops, and
// the display of exceptions that escape a command.
#pragma once

#include <QMainWindow>
#include <functional>
#include <initializer_list>
#include <new>
#include <vector>

#include "base/exceptions.h"
#include "base/object.h"
#include "toolkit/ansi.h"

class QAbstractButton;
class TForm;

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TApplication {
 public:
  // Needs a QApplication; one TApplication at a time, reachable as ::Application.
  TApplication();
  // Destroys the forms it owns, the one created last first.
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  void Initialize();
  void SetTitle(const AnsiString& title) { title_ = title; }
  const AnsiString& Title() const { return title_; }
  AnsiString HelpFile;

  // Stores the new form in `variable` before its constructor runs and clears it again when
  // the constructor throws; the first form to finish its construction becomes MainForm().
  template <class T>
  void CreateForm(T*& variable);

  TForm* MainForm() const { return mainForm_; }

  // Shows the main form, and no other, and runs the event loop until Terminate().
  void Run();
  // Asks every running loop, modal ones included, to end when it next takes control.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // A box with the message (a full stop added after a character above "."), the title as
  // caption and the stop icon.
  void ShowException(const Exception& e);

  // Runs a command; an exception that escapes it is shown and the program goes on.
  void Protect(const std::function<void()>& command);

  // F1 context help: hands the context and the help-file setting to the help system.
  void ContextHelp(int context);

  // Running event loops, innermost last; Terminate ends them all.
  void EnterLoop(class QEventLoop* loop) { loops_.push_back(loop); }
  void LeaveLoop(class QEventLoop* loop);

  // Form registry, used by TForm's constructor and destructor.
  void AddForm(TForm* form) { forms_.push_back(form); }
  void RemoveForm(TForm* form);

 private:
  void FormConstructed(TForm* form);

  AnsiString title_;
  QObject context_;  // receiver of posted requests; they die with the application object
  std::vector<TForm*> forms_;
  std::vector<class QEventLoop*> loops_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

// The application object of the running program (null when none exists).
extern TApplication* Application;

// A message box with the application title, no icon and one "OK" button.
void ShowMessage(const AnsiString& text);

// The full-stop rule of the exception display.
AnsiString WithFullStop(const AnsiString& message);

// Form base. A form is created hidden from its layout (a .ui file built by setupUi). The
// layout's dynamic properties carry what Qt has no property for: handlers ("OnClick",
// "OnShow", "OnDropDown"), the form's place ("Left", "Top"), frame ("Frame": "bsDialog" or
// "bsSingle"), background ("Color"), fonts in pixels ("FontFace", "PixelFont", "BoldFont").
// The size given to the form in the layout is the size of its client area.
class TForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm(TApplication* owner);
  ~TForm() override;

  TApplication* Owner() const { return owner_; }

  void Show();
  int ShowModal();
  void Close();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result);

  void SetCaption(const AnsiString& caption);
  AnsiString Caption() const;

  // Buttons pressed by Enter and Escape (the default and the cancel button).
  void SetDefaultButton(QAbstractButton* button) { defaultButton_ = button; }
  void SetCancelButton(QAbstractButton* button) { cancelButton_ = button; }

  using Handler = void (TForm::*)(QObject* sender);
  template <class Form>
  struct HandlerEntry {
    const char* name;
    void (Form::*method)(QObject* sender);
  };

 protected:
  // Applies the layout's settings and binds every handler that it names to the method of
  // that name in `table`; a name without a method is a fault of the layout and throws.
  template <class Form>
  void LoadLayout(Form* form, std::initializer_list<HandlerEntry<Form>> table) {
    std::vector<std::pair<QString, std::function<void(QObject*)>>> t;
    for (const auto& e : table) {
      auto m = e.method;
      t.emplace_back(QString::fromLatin1(e.name), [form, m](QObject* s) { (form->*m)(s); });
    }
    ApplySettings();
    BindLayout(t);
  }

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ApplySettings();
  void BindLayout(const std::vector<std::pair<QString, std::function<void(QObject*)>>>& table);

  TApplication* owner_;
  std::function<void()> onShow_;
  QAbstractButton* defaultButton_ = nullptr;
  QAbstractButton* cancelButton_ = nullptr;
  class QEventLoop* modalLoop_ = nullptr;
  int modalResult_ = mrNone;
};

template <class T>
void TApplication::CreateForm(T*& variable) {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  void* memory = ::operator new(sizeof(T));
  variable = static_cast<T*>(memory);
  try {
    new (memory) T(this);
  } catch (...) {
    variable = nullptr;
    ::operator delete(memory);
    throw;
  }
  FormConstructed(variable);
}
