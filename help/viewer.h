// The help viewer: a window of its own that shows a help file as a WinHelp viewer does (the
// contents topic first, links that open their topics, Back, and the index), and the windows
// of one owner, one per help file. The program's help command hands it the packaged
// Help.hlp; the F1 help system hands it a file name and a context number.
#pragma once

#include <QImage>
#include <QPointer>
#include <QTextCharFormat>
#include <QWidget>
#include <map>
#include <vector>

#include "help/viewer_dialogs.h"
#include "help/viewer_model.h"
#include "toolkit/ansi.h"

class QPushButton;
class QTextBrowser;
class QTextDocument;
class QUrl;

namespace helpview {

// The viewer's own texts, as 8-bit windows-1250 text.
AnsiString DefaultTitle();                          // title bar of a file without a help title
AnsiString UnreadableText(const AnsiString& name);  // a file that is not a help file it can read
AnsiString MessageCaption();                        // caption of the viewer's message boxes

// One help file in a window: a button bar ("Obsah", "Rejstřík", "Zpět"), the topic's
// non-scrolling region when it has one, and the scrolling region below it. Placed and
// coloured as the file's window "main" says. Not modal; deletes itself when closed.
class HelpViewer : public QWidget {
  Q_OBJECT

 public:
  // Opens at `page` (the contents page when it is not a page of the model).
  explicit HelpViewer(Model model, int page = -1, QWidget* parent = nullptr);
  ~HelpViewer() override;

  const Model& Content() const { return model_; }

  // The page shown, and navigation as the buttons and links do it: ShowPage remembers the
  // page it leaves for Back; Back returns to the last one remembered.
  int CurrentPage() const { return current_; }
  void ShowPage(int page);
  void ShowContents() { ShowPage(model_.contents); }
  void Back();
  bool CanGoBack() const { return !history_.empty(); }

  // Opens the index (window-modal to the viewer, not blocking the program); choosing a
  // keyword shows its topic, or for several topics asks which one first.
  void ShowIndex();
  // Shows a page in a popup window over the viewer, as a popup link does.
  void ShowPopup(int page);

  QPushButton* ContentsButton() const { return contents_; }
  QPushButton* IndexButton() const { return index_; }
  QPushButton* BackButton() const { return back_; }
  QTextBrowser* ScrollingRegion() const { return scrolling_; }
  QTextBrowser* NonScrollingRegion() const { return fixed_; }
  IndexDialog* Index() const { return indexDialog_; }
  TopicsFoundDialog* TopicsFound() const { return topicsDialog_; }
  QWidget* Popup() const { return popup_; }

 signals:
  // A page has been laid out in the regions.
  void PageShown(int page);

 private:
  void Render(int page);
  void Follow(const QUrl& url);
  void ChooseKeyword(int entry);
  enum class Region { NonScrolling, Scrolling, Both };
  void Fill(QTextDocument* doc, const Page& page, Region region) const;
  void FitNonScrolling();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Model model_;
  std::vector<QImage> images_;
  std::vector<QTextCharFormat> formats_;  // one for each style
  int current_ = -1;
  std::vector<int> history_;
  QPushButton* contents_;
  QPushButton* index_;
  QPushButton* back_;
  QTextBrowser* fixed_;
  QTextBrowser* scrolling_;
  QPointer<IndexDialog> indexDialog_;
  QPointer<TopicsFoundDialog> topicsDialog_;
  QPointer<QWidget> popup_;
};

// The viewer windows of one owner, one per help file: asking again for a file that has a
// window brings that window to the front. Windows closed by the user are gone; the rest go
// with this object. Errors are message boxes of the viewer, never exceptions.
class HelpWindows : public QObject {
  Q_OBJECT

 public:
  explicit HelpWindows(QObject* parent = nullptr);
  ~HelpWindows() override;

  // Shows the help file `file`, named `name` (e.g. the package label "Help.hlp"), at its
  // contents topic, also in a window that it already has. A file it cannot read: a box
  // saying so, and null.
  HelpViewer* ShowDocument(const AnsiString& name, const std::vector<uint8_t>& file);

  // F1: shows the topic of context number `context` (the contents topic for a number that no
  // topic has) of the help file named `path` (8-bit text). A file that does not exist, and a
  // Windows path with a drive letter, which names no file here: a box saying that it cannot
  // be found; one it cannot read: a box saying so; null in both cases.
  HelpViewer* ShowContext(const AnsiString& path, int context);

  // The open window of a file, or null.
  HelpViewer* Find(const AnsiString& name) const;

 private:
  HelpViewer* Open(const AnsiString& name, const std::vector<uint8_t>& file, int context);

  std::map<AnsiString, QPointer<HelpViewer>> windows_;
};

// The F1 help system's viewer while this object lives: help files on disk in windows of its
// own.
class ContextHelp {
 public:
  ContextHelp();
  ~ContextHelp();
  ContextHelp(const ContextHelp&) = delete;
  ContextHelp& operator=(const ContextHelp&) = delete;

  HelpWindows& Windows() { return windows_; }

 private:
  HelpWindows windows_;
};

}  // namespace helpview
