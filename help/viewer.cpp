// The help viewer window and the windows of one owner.
#include "help/viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "help/viewer_dialogs.h"
#include "toolkit/fonts.h"
#include "toolkit/help.h"
#include "toolkit/messages.h"

namespace helpview {
namespace {

using ansi::Czech;

// Links are green in a WinHelp viewer whatever their font says: jumps underlined, popups
// underlined with dots.
const QColor kLinkColor(0, 128, 0);
constexpr qint64 kMaxFileSize = qint64{64} << 20;

// "C:\..." or "c:name": a Windows path, which names no file on this system even when the
// current folder holds a file of that name.
bool HasDriveLetter(const AnsiString& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

QTextCharFormat FormatOf(const Style& s) {
  QFont f = fonts::Face(s.face.c_str(), s.pixelHeight, s.bold);
  f.setItalic(s.italic);
  f.setUnderline(s.underline);
  f.setStrikeOut(s.strikeOut);
  if (s.smallCaps) f.setCapitalization(QFont::SmallCaps);
  switch (s.family) {
    case 1:
      f.setStyleHint(QFont::TypeWriter);
      break;
    case 2:
      f.setStyleHint(QFont::Serif);
      break;
    case 4:
      f.setStyleHint(QFont::Cursive);
      break;
    case 5:
      f.setStyleHint(QFont::Decorative);
      break;
    default:
      f.setStyleHint(QFont::SansSerif);
      break;
  }
  QTextCharFormat fmt;
  fmt.setFont(f, QTextCharFormat::FontPropertiesAll);
  fmt.setForeground(QColor(s.color.r, s.color.g, s.color.b));
  return fmt;
}

QColor ColorOf(winhelp::Color c) { return QColor(c.r, c.g, c.b); }

QTextBrowser* MakeRegion(QWidget* parent, winhelp::Color background) {
  auto* b = new QTextBrowser(parent);
  b->setOpenLinks(false);
  b->setOpenExternalLinks(false);
  b->setFrameShape(QFrame::NoFrame);
  b->setUndoRedoEnabled(false);
  QPalette p = b->palette();
  p.setColor(QPalette::Base, ColorOf(background));
  p.setColor(QPalette::Window, ColorOf(background));
  b->setPalette(p);
  return b;
}

QImage ImageOf(const winhelp::Picture& p) {
  return QImage(p.rgb.data(), p.width, p.height, p.width * 3, QImage::Format_RGB888).copy();
}

QString ImageName(int picture) { return QStringLiteral("picture:%1").arg(picture); }

void Box(const AnsiString& text, msgbox::Icon icon) {
  msgbox::Show({nullptr, MessageCaption(), text, icon});
}

}  // namespace

AnsiString DefaultTitle() { return ansi::FromUtf8("Nápověda"); }

AnsiString MessageCaption() { return ansi::FromUtf8("Nápověda"); }

AnsiString UnreadableText(const AnsiString& name) {
  return ansi::FromUtf8("Soubor ") + name +
         ansi::FromUtf8(" není soubor nápovědy nebo je poškozen.");
}

HelpViewer::HelpViewer(Model model, int page, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(std::move(model)) {
  fonts::Load();
  setAttribute(Qt::WA_DeleteOnClose);
  const std::string& caption = !model_.frame.caption.empty() ? model_.frame.caption : model_.title;
  setWindowTitle(caption.empty() ? ansi::Decode(DefaultTitle()) : QString::fromUtf8(caption));
  for (const winhelp::Picture& p : model_.pictures) images_.push_back(ImageOf(p));
  for (const Style& s : model_.styles) formats_.push_back(FormatOf(s));

  contents_ = new QPushButton(Czech("&Obsah"), this);
  index_ = new QPushButton(Czech("&Rejstřík"), this);
  back_ = new QPushButton(Czech("&Zpět"), this);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(2, 2, 2, 2);
  bar->setSpacing(0);
  for (QPushButton* b : {contents_, index_, back_}) {
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    bar->addWidget(b);
  }
  bar->addStretch(1);
  index_->setEnabled(!model_.index.empty());
  back_->setEnabled(false);

  fixed_ = MakeRegion(this, model_.frame.nonScroll);
  fixed_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fixed_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrolling_ = MakeRegion(this, model_.frame.scroll);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(bar);
  layout->addWidget(fixed_);
  layout->addWidget(line);
  layout->addWidget(scrolling_, 1);

  connect(contents_, &QPushButton::clicked, this, &HelpViewer::ShowContents);
  connect(index_, &QPushButton::clicked, this, &HelpViewer::ShowIndex);
  connect(back_, &QPushButton::clicked, this, &HelpViewer::Back);
  for (QTextBrowser* b : {fixed_, scrolling_})
    connect(b, &QTextBrowser::anchorClicked, this, &HelpViewer::Follow);

  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  const Rect r = Place(model_.frame, area.width(), area.height());
  move(area.x() + r.x, area.y() + r.y);
  resize(r.width, r.height);

  const int pages = static_cast<int>(model_.pages.size());
  Render(page >= 0 && page < pages ? page : model_.contents);
}

HelpViewer::~HelpViewer() = default;

void HelpViewer::ShowPage(int page) {
  if (page < 0 || static_cast<size_t>(page) >= model_.pages.size()) return;
  if (current_ >= 0) history_.push_back(current_);
  back_->setEnabled(true);
  Render(page);
}

void HelpViewer::Back() {
  if (history_.empty()) return;
  const int page = history_.back();
  history_.pop_back();
  back_->setEnabled(!history_.empty());
  Render(page);
}

void HelpViewer::Render(int page) {
  current_ = page;
  const Page& p = model_.pages[page];
  Fill(scrolling_->document(), p, Region::Scrolling);
  scrolling_->verticalScrollBar()->setValue(0);
  const bool fixed = p.HasNonScrolling();
  if (fixed) Fill(fixed_->document(), p, Region::NonScrolling);
  fixed_->setVisible(fixed);
  FitNonScrolling();
  emit PageShown(page);
}

void HelpViewer::FitNonScrolling() {
  if (!fixed_->isVisibleTo(this)) return;
  QTextDocument* doc = fixed_->document();
  doc->setTextWidth(std::max(1, width()));
  const int h = static_cast<int>(doc->size().height()) + 2;
  fixed_->setFixedHeight(std::min(h, std::max(1, height() / 2)));
}

void HelpViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitNonScrolling();
}

void HelpViewer::Fill(QTextDocument* doc, const Page& page, Region region) const {
  doc->clear();
  doc->setDocumentMargin(8);
  for (size_t i = 0; i < images_.size(); ++i)
    doc->addResource(QTextDocument::ImageResource, QUrl(ImageName(static_cast<int>(i))),
                     images_[i]);
  QTextCursor c(doc);
  bool first = true;
  for (const Block& b : page.blocks) {
    if (region == Region::Scrolling && b.nonScrolling) continue;
    if (region == Region::NonScrolling && !b.nonScrolling) continue;
    QTextBlockFormat bf;
    bf.setAlignment(b.align == winhelp::Align::Center  ? Qt::AlignHCenter
                    : b.align == winhelp::Align::Right ? Qt::AlignRight
                                                       : Qt::AlignLeft);
    bf.setTopMargin(b.above);
    bf.setBottomMargin(b.below);
    bf.setLeftMargin(b.left);
    bf.setRightMargin(b.right);
    bf.setTextIndent(b.firstLine);
    QList<QTextOption::Tab> tabs;
    for (int t : b.tabs) tabs.append(QTextOption::Tab(t, QTextOption::LeftTab));
    bf.setTabPositions(tabs);
    const QTextCharFormat& base = formats_[b.style];
    if (first) {
      c.setBlockFormat(bf);
      c.setBlockCharFormat(base);
      first = false;
    } else {
      c.insertBlock(bf, base);
    }
    for (const Piece& piece : b.pieces) {
      QTextCharFormat fmt = formats_[piece.style];
      if (piece.target != Target::None) {
        fmt.setAnchor(true);
        fmt.setAnchorHref(QStringLiteral("%1:%2")
                              .arg(piece.target == Target::Jump ? QStringLiteral("jump")
                                                                : QStringLiteral("popup"))
                              .arg(piece.page));
        fmt.setForeground(kLinkColor);
        fmt.setFontUnderline(true);
        if (piece.target == Target::Popup) fmt.setUnderlineStyle(QTextCharFormat::DotLine);
      }
      switch (piece.kind) {
        case Piece::Kind::Text:
          c.insertText(QString::fromUtf8(piece.text), fmt);
          break;
        case Piece::Kind::LineBreak:
          c.insertText(QString(QChar::LineSeparator), fmt);
          break;
        case Piece::Kind::Tab:
          c.insertText(QStringLiteral("\t"), fmt);
          break;
        case Piece::Kind::Picture: {
          QTextImageFormat img;
          img.merge(fmt);
          img.setName(ImageName(piece.picture));
          img.setWidth(images_[piece.picture].width());
          img.setHeight(images_[piece.picture].height());
          if (piece.place == winhelp::Run::Place::Inline) {
            c.insertImage(img);
          } else {
            c.insertImage(img, piece.place == winhelp::Run::Place::Left
                                   ? QTextFrameFormat::FloatLeft
                                   : QTextFrameFormat::FloatRight);
          }
          break;
        }
      }
    }
  }
}

void HelpViewer::Follow(const QUrl& url) {
  bool ok = false;
  const int page = url.path().toInt(&ok);
  if (!ok) return;
  if (popup_) popup_->close();
  if (url.scheme() == QLatin1String("jump")) ShowPage(page);
  if (url.scheme() == QLatin1String("popup")) ShowPopup(page);
}

void HelpViewer::ShowPopup(int page) {
  if (page < 0 || static_cast<size_t>(page) >= model_.pages.size()) return;
  if (popup_) popup_->close();
  auto* frame = new QFrame(this, Qt::Popup);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->setFrameShape(QFrame::Box);
  auto* text = MakeRegion(frame, model_.frame.scroll);
  Fill(text->document(), model_.pages[page], Region::Both);
  connect(text, &QTextBrowser::anchorClicked, this, &HelpViewer::Follow);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(text);
  const int w = std::max(200, width() * 3 / 4);
  text->document()->setTextWidth(w);
  const int h = std::min(static_cast<int>(text->document()->size().height()) + 4,
                         std::max(100, height() * 3 / 4));
  frame->resize(w + 2, h + 2);
  frame->move(mapToGlobal(QPoint((width() - w) / 2, height() / 4)));
  popup_ = frame;
  frame->show();
}

void HelpViewer::ShowIndex() {
  if (model_.index.empty()) return;
  if (indexDialog_ && indexDialog_->isVisible()) {
    indexDialog_->raise();
    indexDialog_->activateWindow();
    return;
  }
  auto* dialog = new IndexDialog(model_.index, windowTitle(), this);
  indexDialog_ = dialog;
  connect(dialog, &IndexDialog::Chosen, this, &HelpViewer::ChooseKeyword);
  dialog->open();
}

void HelpViewer::ChooseKeyword(int entry) {
  if (entry < 0 || static_cast<size_t>(entry) >= model_.index.size()) return;
  const Entry& e = model_.index[entry];
  if (e.pages.size() == 1) {
    ShowPage(e.pages.front());
    return;
  }
  auto* dialog = new TopicsFoundDialog(model_, e, this);
  topicsDialog_ = dialog;
  connect(dialog, &TopicsFoundDialog::Chosen, this, &HelpViewer::ShowPage);
  dialog->open();
}

HelpWindows::HelpWindows(QObject* parent) : QObject(parent) {}

HelpWindows::~HelpWindows() {
  for (auto& [name, window] : windows_) delete window.data();
}

HelpViewer* HelpWindows::Find(const AnsiString& name) const {
  auto it = windows_.find(name);
  return it == windows_.end() ? nullptr : it->second.data();
}

HelpViewer* HelpWindows::ShowDocument(const AnsiString& name, const std::vector<uint8_t>& file) {
  return Open(name, file, -1);
}

HelpViewer* HelpWindows::ShowContext(const AnsiString& path, int context) {
  const QString fileName = ansi::Decode(path);
  const QFileInfo info(fileName);
  if (HasDriveLetter(path) || !info.exists() || info.isDir()) {
    Box(helpsys::NotFoundText(path), msgbox::Icon::Warning);
    return nullptr;
  }
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileSize) {
    Box(UnreadableText(path), msgbox::Icon::Stop);
    return nullptr;
  }
  const QByteArray bytes = f.read(kMaxFileSize);
  return Open(path, std::vector<uint8_t>(bytes.begin(), bytes.end()), context);
}

HelpViewer* HelpWindows::Open(const AnsiString& name, const std::vector<uint8_t>& file,
                              int context) {
  HelpViewer* w = Find(name);
  if (!w) {
    Model model;
    try {
      model = LoadModel(file);
    } catch (const std::exception&) {
      Box(UnreadableText(name), msgbox::Icon::Stop);
      return nullptr;
    }
    const int page = context >= 0 ? model.PageOfContext(context) : -1;
    w = new HelpViewer(std::move(model), page);
    windows_[name] = w;
    if (w->Content().frame.maximize) {
      w->showMaximized();
    } else {
      w->show();
    }
  } else if (context >= 0) {
    w->ShowPage(w->Content().PageOfContext(context));
  } else if (w->CurrentPage() != w->Content().contents) {
    w->ShowContents();  // the document is asked for again: it opens at its contents
  }
  if (w->isMinimized()) w->showNormal();
  w->raise();
  w->activateWindow();
  return w;
}

ContextHelp::ContextHelp() {
  helpsys::SetViewer(
      [this](const AnsiString& file, int context) { windows_.ShowContext(file, context); });
}

ContextHelp::~ContextHelp() { helpsys::SetViewer(nullptr); }

}  // namespace helpview
