// The key/value grid: the line list, the table model over it, and the view.
#include "toolkit/valuelist.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>
#include <string_view>

namespace {

constexpr int kKeyColumn = 0;
constexpr int kValueColumn = 1;
constexpr int kRowHeight = 18;

std::string_view KeyOf(std::string_view line) {
  const std::size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

std::string_view ValueOf(std::string_view line) {
  const std::size_t eq = line.find('=');
  return eq == std::string_view::npos ? line : line.substr(eq + 1);
}

// An editor that writes every change into the model as it is typed, not only when it closes.
class ValueDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      auto* self = const_cast<ValueDelegate*>(this);
      connect(line, &QLineEdit::textEdited, line, [self, line] { emit self->commitData(line); });
    }
    return editor;
  }
};

}  // namespace

// The lines as a table: row r is line r (the title row is the header); with no lines, one
// blank row.
class TValueListModel : public QAbstractTableModel {
 public:
  explicit TValueListModel(TValueListEditor& editor)
      : QAbstractTableModel(&editor), editor_(editor) {}

  TValueListStrings strings{*this};

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : std::max(strings.GetCount(), 1);
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : 2;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return ansi::Decode(editor_.GetCell(index.column(), index.row() + 1));
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == kKeyColumn) return editor_.KeyTitle();
    if (section == kValueColumn) return editor_.ValueTitle();
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == kValueColumn) f |= Qt::ItemIsEditable;
    return f;
  }

  // An edited value: the row's line becomes its key, "=" and the text typed (line breaks and
  // NUL left out). In the blank row of an empty list the edit adds the line.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || index.column() != kValueColumn || role != Qt::EditRole) return false;
    AnsiString text = ansi::Encode(value.toString());
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char c) { return c == '\0' || c == '\r' || c == '\n'; }),
               text.end());
    const int row = index.row();
    auto& lines = strings.lines_;
    if (lines.empty()) {
      if (text.empty()) return true;
      strings.Add("=" + text);
      return true;
    }
    if (row < 0 || row >= static_cast<int>(lines.size())) return false;
    AnsiString line = AnsiString(KeyOf(lines[row])) + "=" + text;
    if (line != lines[row]) {
      lines[row] = std::move(line);
      emit dataChanged(this->index(row, kKeyColumn), this->index(row, kValueColumn));
    }
    return true;
  }

  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  void LineAdded() {
    const int row = strings.GetCount() - 1;
    if (row == 0) {
      // The blank row of the empty list now shows the line.
      emit dataChanged(index(0, kKeyColumn), index(0, kValueColumn));
    } else {
      beginInsertRows({}, row, row);
      endInsertRows();
    }
  }
  void TitlesChanged() { emit headerDataChanged(Qt::Horizontal, kKeyColumn, kValueColumn); }

 private:
  TValueListEditor& editor_;
};

// ---- TValueListStrings ----------------------------------------------------------------------

AnsiString TValueListStrings::Get(int index) const {
  if (index < 0 || index >= GetCount())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return lines_[static_cast<std::size_t>(index)];
}

void TValueListStrings::Clear() {
  model_.BeginReset();
  lines_.clear();
  model_.EndReset();
}

int TValueListStrings::Add(const AnsiString& line) {
  lines_.push_back(line);
  model_.LineAdded();
  return GetCount() - 1;
}

void TValueListStrings::SetTextStr(const AnsiString& text) {
  // One reset for the whole load, however it ends.
  struct Reset {
    TValueListModel& model;
    explicit Reset(TValueListModel& m) : model(m) { model.BeginReset(); }
    ~Reset() { model.EndReset(); }
  } reset(model_);
  lines_.clear();
  std::string_view rest(text);
  rest = rest.substr(0, rest.find('\0'));
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
    lines_.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end);
    if (!rest.empty() && rest.front() == '\r') rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  }
}

// ---- TValueListEditor -----------------------------------------------------------------------

TValueListEditor::TValueListEditor(QWidget* parent)
    : QTableView(parent), model_(new TValueListModel(*this)) {
  setKeyTitle(QString::fromUtf8("Kód závady"));
  setValueTitle(QString::fromUtf8("Informace o závadě"));
  model_->strings.lines_.push_back("=");
  setModel(model_);
  setItemDelegate(new ValueDelegate(this));
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);
  // The arrow keys move between the cells; Tab and Shift+Tab leave the grid.
  setTabKeyNavigation(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  // A reset of the model resets the header's sections too.
  connect(model_, &QAbstractItemModel::modelReset, this, &TValueListEditor::ApplyWidths);
  ApplyWidths();
}

TValueListEditor::~TValueListEditor() = default;

TValueListStrings& TValueListEditor::Strings() { return model_->strings; }
const TValueListStrings& TValueListEditor::Strings() const { return model_->strings; }

AnsiString TValueListEditor::GetCell(int col, int row) const {
  if (col != kKeyColumn && col != kValueColumn) return {};
  if (row == 0) return col == kKeyColumn ? keyTitleText_ : valueTitleText_;
  const auto& lines = model_->strings.lines_;
  if (row < 1 || row > static_cast<int>(lines.size())) return {};
  const std::string_view line = lines[static_cast<std::size_t>(row - 1)];
  return AnsiString(col == kKeyColumn ? KeyOf(line) : ValueOf(line));
}

void TValueListEditor::setKeyTitle(const QString& title) {
  keyTitle_ = title;
  keyTitleText_ = ansi::Encode(title);
  if (model_) model_->TitlesChanged();
}

void TValueListEditor::setValueTitle(const QString& title) {
  valueTitle_ = title;
  valueTitleText_ = ansi::Encode(title);
  if (model_) model_->TitlesChanged();
}

void TValueListEditor::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  // The title row is drawn in the grid's font, like the cells; a font given to the window
  // after the grid was made does not reach the header by itself.
  if (event->type() == QEvent::FontChange) horizontalHeader()->setFont(font());
}

void TValueListEditor::setKeyWidth(int width) {
  keyWidth_ = width;
  ApplyWidths();
}

void TValueListEditor::setValueWidth(int width) {
  valueWidth_ = width;
  ApplyWidths();
}

void TValueListEditor::ApplyWidths() {
  setColumnWidth(kKeyColumn, keyWidth_);
  setColumnWidth(kValueColumn, valueWidth_);
}
