// Message boxes and their test hook: see messages.h.
#include "toolkit/messages.h"

#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

namespace msgbox {
namespace {

Hook& hook() {
  static Hook h;
  return h;
}

QMessageBox::Icon qtIcon(Icon icon) {
  switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Stop: return QMessageBox::Critical;
    case Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void SetHook(Hook h) { hook() = std::move(h); }

void Show(const Box& box) {
  if (hook()) {
    hook()(box);
    return;
  }
  QMessageBox mb(qtIcon(box.icon), ansi::Decode(box.caption), ansi::Decode(box.text),
                 QMessageBox::Ok, box.owner);
  mb.setTextFormat(Qt::PlainText);  // the text is shown as it is, "<" and blanks included
  // A plain "OK", without the picture that a desktop style puts on dialog buttons.
  mb.button(QMessageBox::Ok)->setIcon(QIcon());
  mb.setEscapeButton(QMessageBox::Ok);
  mb.setDefaultButton(QMessageBox::Ok);
  mb.setWindowModality(Qt::ApplicationModal);
  mb.exec();
}

}  // namespace msgbox
