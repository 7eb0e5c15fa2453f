// The help viewer's index dialogs: the index ("Témata nápovědy") with its keywords in the
// file's order, and the list of topics ("Nalezená témata") for a keyword that leads to more
// than one. Both are window-modal to the viewer and report the choice by a signal, so that
// neither runs an event loop of its own.
#pragma once

#include <QDialog>
#include <vector>

#include "help/viewer_model.h"
#include "toolkit/ansi.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace helpview {

// The index: a field that selects the first keyword beginning with what is typed, the list
// of keywords, "Zobrazit" and "Storno".
class IndexDialog : public QDialog {
  Q_OBJECT

 public:
  // `title` is the viewer's title, shown after "Témata nápovědy: ".
  IndexDialog(const std::vector<Entry>& index, const QString& title, QWidget* viewer);

  QLineEdit* Filter() const { return filter_; }
  QListWidget* Keywords() const { return list_; }
  QPushButton* DisplayButton() const { return display_; }
  QPushButton* CancelButton() const { return cancel_; }

 signals:
  // The keyword at `entry` of the index was chosen; the dialog has closed.
  void Chosen(int entry);

 private:
  void Display();

  QLineEdit* filter_;
  QListWidget* list_;
  QPushButton* display_;
  QPushButton* cancel_;
};

// The topics of one keyword, by title, in the index's order.
class TopicsFoundDialog : public QDialog {
  Q_OBJECT

 public:
  TopicsFoundDialog(const Model& model, const Entry& entry, QWidget* viewer);

  QListWidget* Topics() const { return list_; }
  QPushButton* DisplayButton() const { return display_; }
  QPushButton* CancelButton() const { return cancel_; }

 signals:
  // The page `page` was chosen; the dialog has closed.
  void Chosen(int page);

 private:
  void Display();

  std::vector<int> pages_;
  QListWidget* list_;
  QPushButton* display_;
  QPushButton* cancel_;
};

}  // namespace helpview
