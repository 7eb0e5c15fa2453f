// Components that Qt lacks in the form the windows need: a radio group with an item index
// and a change event, a list-only combo box with a drop-down event and data values, and a
// push button that carries a modal result.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <functional>
#include <vector>

#include "toolkit/ansi.h"

class QButtonGroup;
class QRadioButton;

// A group of radio buttons in one column. OnClick runs after ItemIndex has changed to an
// item that was not selected; it does not run for a re-click or for a change before it is set.
// The caption stands on the frame's top edge, which runs through the middle of its line.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ Items WRITE setItems)
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE setItemIndex)

 public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  QStringList Items() const { return items_; }
  void setItems(const QStringList& items);
  int ItemIndex() const;
  void setItemIndex(int index);
  QRadioButton* Button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

  std::function<void()> OnClick;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Arrange();

  QStringList items_;
  QButtonGroup* group_;
  std::vector<QRadioButton*> buttons_;
};

// A list-only combo box. Each item has a text and an integer data value.
class TComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TComboBox(QWidget* parent = nullptr);

  void Clear();
  void AddObject(const AnsiString& text, int data);
  // The data value of item `index`; EStringListError "List index out of bounds (%d)".
  int GetObject(int index) const;
  int GetItemIndex() const { return currentIndex(); }
  void SetItemIndex(int index);
  AnsiString ItemText(int index) const;

  // Runs before the list opens, whichever way it is opened; the list shows what it leaves.
  std::function<void()> OnDropDown;

  void showPopup() override;
};

// A push button with a modal result that a click gives to its form before its handler runs.
// Glyph: an image of two equal halves side by side, the normal and the disabled look.
// Kind "bkCancel": the cancel button with the stock cancel glyph and the cancel result.
class TBitBtn : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)
  Q_PROPERTY(bool Cancel READ Cancel WRITE setCancel)
  Q_PROPERTY(QString Glyph READ Glyph WRITE setGlyph)
  Q_PROPERTY(QString Kind READ Kind WRITE setKind)

 public:
  explicit TBitBtn(QWidget* parent = nullptr) : QPushButton(parent) {}
  int ModalResult() const { return modalResult_; }
  void setModalResult(int result) { modalResult_ = result; }
  bool Cancel() const { return cancel_; }
  void setCancel(bool cancel) { cancel_ = cancel; }
  QString Glyph() const { return glyph_; }
  void setGlyph(const QString& resource);
  QString Kind() const { return kind_; }
  void setKind(const QString& kind);

 private:
  int modalResult_ = 0;
  bool cancel_ = false;
  QString glyph_;
  QString kind_;
};

// A label that sizes itself to its text, keeping its left and top (the count label grows
// to the right as its number gets longer). In bold, with a face that has no bold of its own
// (a bitmap face), the text is struck twice one pixel apart and each letter is one pixel
// wider, as Windows emboldens such a face.
class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent = nullptr);
  void SetText(const AnsiString& text);
  AnsiString GetText() const { return ansi::Encode(text()); }
  QSize sizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Fit();

  bool overstrike_ = false;
};

// The whole text of an edit field as 8-bit text ("?" for what windows-1250 cannot hold).
AnsiString GetText(const QLineEdit* edit);
// Replaces an edit field's text; does nothing when it is the same.
void SetText(QLineEdit* edit, const AnsiString& text);
