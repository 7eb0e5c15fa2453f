// The index dialogs of the help viewer.
#include "help/viewer_dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace helpview {
namespace {

using ansi::Czech;

// "Zobrazit" (the default) and "Storno" in a row at the bottom right.
QDialogButtonBox* Buttons(QDialog* dialog, QPushButton*& display, QPushButton*& cancel) {
  auto* box = new QDialogButtonBox(dialog);
  display = box->addButton(Czech("&Zobrazit"), QDialogButtonBox::AcceptRole);
  cancel = box->addButton(Czech("Storno"), QDialogButtonBox::RejectRole);
  display->setDefault(true);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return box;
}

void Prepare(QDialog* dialog, const QString& caption) {
  dialog->setWindowTitle(caption);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->resize(360, 420);
}

}  // namespace

IndexDialog::IndexDialog(const std::vector<Entry>& index, const QString& title, QWidget* viewer)
    : QDialog(viewer) {
  Prepare(this, Czech("Témata nápovědy: ") + title);
  filter_ = new QLineEdit(this);
  list_ = new QListWidget(this);
  for (const Entry& e : index) list_->addItem(QString::fromUtf8(e.text));
  if (list_->count()) list_->setCurrentRow(0);
  auto* first = new QLabel(Czech("&1  Zadejte několik prvních písmen hledaného slova."), this);
  first->setBuddy(filter_);
  auto* second =
      new QLabel(Czech("&2  Klepněte na položku rejstříku a potom na tlačítko Zobrazit."), this);
  second->setBuddy(list_);
  second->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(first);
  layout->addWidget(filter_);
  layout->addWidget(second);
  layout->addWidget(list_, 1);
  layout->addWidget(Buttons(this, display_, cancel_));

  connect(filter_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    for (int i = 0; i < list_->count(); ++i) {
      if (list_->item(i)->text().startsWith(typed, Qt::CaseInsensitive)) {
        list_->setCurrentRow(i);
        list_->scrollToItem(list_->item(i), QAbstractItemView::PositionAtTop);
        return;
      }
    }
  });
  connect(display_, &QPushButton::clicked, this, &IndexDialog::Display);
  connect(list_, &QListWidget::itemActivated, this, &IndexDialog::Display);
  filter_->setFocus();
}

// Enter in the list both activates its item and presses the default button: one choice.
void IndexDialog::Display() {
  const int row = list_->currentRow();
  if (row < 0 || !isVisible()) return;
  accept();
  emit Chosen(row);
}

TopicsFoundDialog::TopicsFoundDialog(const Model& model, const Entry& entry, QWidget* viewer)
    : QDialog(viewer), pages_(entry.pages) {
  Prepare(this, Czech("Nalezená témata"));
  list_ = new QListWidget(this);
  for (int page : pages_) {
    const std::string& title = model.pages[page].title;
    list_->addItem(title.empty() ? Czech("(téma bez názvu)") : QString::fromUtf8(title));
  }
  if (list_->count()) list_->setCurrentRow(0);
  auto* label = new QLabel(Czech("&Klepněte na téma a potom na tlačítko Zobrazit."), this);
  label->setBuddy(list_);
  label->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(list_, 1);
  layout->addWidget(Buttons(this, display_, cancel_));
  connect(display_, &QPushButton::clicked, this, &TopicsFoundDialog::Display);
  connect(list_, &QListWidget::itemActivated, this, &TopicsFoundDialog::Display);
  resize(360, 240);
  list_->setFocus();
}

void TopicsFoundDialog::Display() {
  const int row = list_->currentRow();
  if (row < 0 || static_cast<size_t>(row) >= pages_.size() || !isVisible()) return;
  const int page = pages_[row];
  accept();
  emit Chosen(page);
}

}  // namespace helpview
