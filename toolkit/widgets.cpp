// The radio group, the list-only combo box and the modal-result button: see widgets.h.
#include "toolkit/widgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRadioButton>
#include <QResizeEvent>
#include <algorithm>

#include "base/exceptions.h"
#include "toolkit/application.h"

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
  group_->setExclusive(true);
  connect(group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked && OnClick) OnClick();
  });
}

void TRadioGroup::setItems(const QStringList& items) {
  for (QRadioButton* b : buttons_) delete b;
  buttons_.clear();
  items_ = items;
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items.at(i), this);
    b->setObjectName(objectName() + QString::number(i));
    group_->addButton(b, i);
    buttons_.push_back(b);
  }
  Arrange();
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::setItemIndex(int index) {
  if (index >= 0 && index < static_cast<int>(buttons_.size())) {
    buttons_[static_cast<std::size_t>(index)]->setChecked(true);
  } else if (QAbstractButton* b = group_->checkedButton()) {
    group_->setExclusive(false);
    b->setChecked(false);
    group_->setExclusive(true);
  }
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  Arrange();
}

// An etched frame whose top edge lies half a text line down, the caption over it at x 8 on
// the group's background.
void TRadioGroup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  const int lineHeight = metrics.height();
  const int top = lineHeight / 2 - 1;
  const int w = width(), h = height();
  // Each rectangle is drawn on its pixels' outer edge: right and bottom one pixel inside.
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(1, top + 1, w - 2, h - top - 2);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(0, top, w - 2, h - top - 2);
  const QString caption = title();
  if (caption.isEmpty()) return;
  const QRect place(8, 0, metrics.horizontalAdvance(caption), lineHeight);
  painter.fillRect(place, palette().color(backgroundRole()));
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
  painter.drawText(place, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
}

// One column; the rows share the height under the caption evenly, as the classic radio
// group lays them out: row height (H - text height - 5) / n, the rest split above and below.
void TRadioGroup::Arrange() {
  const int n = static_cast<int>(buttons_.size());
  if (n == 0) return;
  const int textHeight = QFontMetrics(font()).height();
  const int usable = height() - textHeight - 5;
  const int rowHeight = usable / n;
  const int topMargin = textHeight + 1 + (usable % n) / 2;
  const int itemWidth = width() - 10;
  for (int i = 0; i < n; ++i)
    buttons_[static_cast<std::size_t>(i)]->setGeometry(8, topMargin + i * rowHeight, itemWidth, rowHeight);
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) { setEditable(false); }

void TComboBox::Clear() {
  clear();
  setCurrentIndex(-1);
}

void TComboBox::AddObject(const AnsiString& text, int data) {
  const int before = count();
  addItem(ansi::Decode(text), QVariant(data));
  if (count() != before + 1) throw EOutOfResources("Unable to insert a line");
  // A list-only box selects nothing by itself when items arrive.
  if (before == 0 && currentIndex() == 0) setCurrentIndex(-1);
}

int TComboBox::GetObject(int index) const {
  if (index < 0 || index >= count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return itemData(index).toInt();
}

void TComboBox::SetItemIndex(int index) {
  if (index != currentIndex()) setCurrentIndex(index);
}

AnsiString TComboBox::ItemText(int index) const { return ansi::Encode(itemText(index)); }

void TComboBox::showPopup() {
  if (OnDropDown) OnDropDown();
  QComboBox::showPopup();
}

void TBitBtn::setGlyph(const QString& resource) {
  glyph_ = resource;
  const QPixmap both(resource);
  if (both.isNull()) return;
  const int half = both.width() / 2;
  QIcon icon;
  icon.addPixmap(both.copy(0, 0, half, both.height()), QIcon::Normal);
  icon.addPixmap(both.copy(half, 0, half, both.height()), QIcon::Disabled);
  setIcon(icon);
  setIconSize(QSize(half, both.height()));
}

void TBitBtn::setKind(const QString& kind) {
  kind_ = kind;
  if (kind == QLatin1String("bkCancel")) {
    modalResult_ = mrCancel;
    cancel_ = true;
    setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton));
    setIconSize(QSize(18, 18));
  }
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void TLabel::SetText(const AnsiString& text) {
  const QString t = ansi::Decode(text);
  if (t == this->text()) return;
  setText(t);
  Fit();
}

namespace {

// Whether the face that `font` resolves to has a bold style of its own.
bool HasBoldFace(const QFont& font) {
  const QString family = QFontInfo(font).family();
  const QStringList styles = QFontDatabase::styles(family);
  return std::any_of(styles.begin(), styles.end(), [&family](const QString& style) {
    return QFontDatabase::weight(family, style) >= QFont::Bold;
  });
}

}  // namespace

void TLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  overstrike_ = font().bold() && !HasBoldFace(font());
  const qreal spacing = overstrike_ ? 1 : 0;
  if (font().letterSpacing() != spacing ||
      (overstrike_ && font().letterSpacingType() != QFont::AbsoluteSpacing)) {
    QFont f = font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    setFont(f);  // comes back here once more with the spacing in place
    return;
  }
  Fit();
}

QSize TLabel::sizeHint() const {
  // The second stroke stands one pixel right of the last letter.
  return QLabel::sizeHint() + QSize(overstrike_ ? 1 : 0, 0);
}

void TLabel::paintEvent(QPaintEvent* event) {
  if (!overstrike_) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QRect place = contentsRect();
  for (int dx : {0, 1})
    style()->drawItemText(&painter, place.translated(dx, 0), static_cast<int>(alignment()),
                          palette(), isEnabled(), text(), foregroundRole());
}

void TLabel::Fit() { resize(sizeHint()); }

AnsiString GetText(const QLineEdit* edit) { return ansi::Encode(edit->text()); }

void SetText(QLineEdit* edit, const AnsiString& text) {
  const QString t = ansi::Decode(text);
  if (edit->text() != t) edit->setText(t);
}
