// The key/value grid: an ordered list of 8-bit text lines "key=value", shown as a title row
// and one row per line in two columns, the key (the text before the line's first "=") and
// the value (the text after it, or the whole line when it has no "="). Values can be edited
// in place; keys cannot.
#pragma once

#include <QString>
#include <QTableView>
#include <vector>

#include "base/exceptions.h"
#include "toolkit/ansi.h"

class TValueListModel;

// The grid's lines. Every change shows in the grid at once.
class TValueListStrings {
 public:
  TValueListStrings(const TValueListStrings&) = delete;
  TValueListStrings& operator=(const TValueListStrings&) = delete;

  int GetCount() const { return static_cast<int>(lines_.size()); }

  // Line `index`; throws EStringListError("List index out of bounds (<index>)") for an index
  // outside 0 to GetCount() - 1.
  AnsiString Get(int index) const;

  // Removes every line.
  void Clear();

  // Appends `line` as it is and returns its index.
  int Add(const AnsiString& line);

  // Replaces every line with the lines of `text`: a line ends at CR LF, a lone CR or a lone LF
  // (after a line one CR and then one LF are stepped over, so LF CR ends a line and then an
  // empty one); a break at the very end adds no line; a NUL ends the text; nothing is
  // trimmed. The grid is reset once, at the end, also when this throws on the way.
  void SetTextStr(const AnsiString& text);

 private:
  friend class TValueListEditor;
  friend class TValueListModel;
  explicit TValueListStrings(TValueListModel& model) : model_(model) {}

  std::vector<AnsiString> lines_;
  TValueListModel& model_;
};

class TValueListEditor : public QTableView {
  Q_OBJECT
  Q_PROPERTY(QString KeyTitle READ KeyTitle WRITE setKeyTitle)
  Q_PROPERTY(QString ValueTitle READ ValueTitle WRITE setValueTitle)
  Q_PROPERTY(int KeyWidth READ KeyWidth WRITE setKeyWidth)
  Q_PROPERTY(int ValueWidth READ ValueWidth WRITE setValueWidth)

 public:
  // Starts with the single line "=" (one row with an empty key and an empty value).
  explicit TValueListEditor(QWidget* parent = nullptr);
  ~TValueListEditor() override;

  TValueListStrings& Strings();
  const TValueListStrings& Strings() const;

  // The cell of column `col` (0 the key, 1 the value) in row `row`: row 0 holds the column
  // titles, row r from 1 to N the key or value of line r - 1; every other row, and every row
  // but 0 when there are no lines, is empty. O(length of the line).
  AnsiString GetCell(int col, int row) const;

  QString KeyTitle() const { return keyTitle_; }
  void setKeyTitle(const QString& title);
  QString ValueTitle() const { return valueTitle_; }
  void setValueTitle(const QString& title);
  int KeyWidth() const { return keyWidth_; }
  void setKeyWidth(int width);
  int ValueWidth() const { return valueWidth_; }
  void setValueWidth(int width);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend class TValueListModel;
  void ApplyWidths();

  QString keyTitle_;
  QString valueTitle_;
  AnsiString keyTitleText_;  // the titles as 8-bit text
  AnsiString valueTitleText_;
  int keyWidth_ = 99;
  int valueWidth_ = 416;
  TValueListModel* model_;
};
