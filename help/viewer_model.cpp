// The viewer's model of a help file.
#include "help/viewer_model.h"

#include <algorithm>
#include <cctype>

#include "help/codepage.h"
#include "help/reader.h"

namespace helpview {
namespace {

using winhelp::Document;

int Clamp(int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<int64_t>(v, lo, hi)); }

bool IsMain(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "main";
}

class Builder {
 public:
  explicit Builder(Document& doc) : doc_(doc), codePage_(winhelp::CodePage(doc.charset)) {}

  Model Build() {
    if (doc_.topics.empty()) throw winhelp::FormatError("help file without topics");
    model_.title = Text(doc_.title);
    for (const winhelp::Font& f : doc_.fonts) model_.styles.push_back(StyleOf(f));
    if (model_.styles.empty()) {
      winhelp::Font arial;
      arial.face = "Arial";
      model_.styles.push_back(StyleOf(arial));
    }
    pictureIndex_.assign(doc_.pictures.size(), kUnseen);
    for (const winhelp::Topic& t : doc_.topics) model_.pages.push_back(PageOf(t));
    const int pages = static_cast<int>(model_.pages.size());
    model_.contents =
        doc_.contentsTopic >= 0 && doc_.contentsTopic < pages ? doc_.contentsTopic : 0;
    for (const winhelp::Keyword& k : doc_.keywords) {
      Entry e;
      e.text = Text(k.text);
      for (int t : k.topics)
        if (t >= 0 && t < pages && std::find(e.pages.begin(), e.pages.end(), t) == e.pages.end())
          e.pages.push_back(t);
      if (!e.text.empty() && !e.pages.empty()) model_.index.push_back(std::move(e));
    }
    for (const winhelp::Window& w : doc_.windows) {
      if (!IsMain(w.name)) continue;  // by name, as other viewers look it up
      model_.frame = {Text(w.caption), w.x,        w.y,      w.width,
                      w.height,        w.maximize, w.scroll, w.nonScroll};
      break;
    }
    return std::move(model_);
  }

 private:
  static constexpr int kUnseen = -2;

  std::string Text(const std::string& bytes) const { return winhelp::ToUtf8(bytes, codePage_); }

  // Half points (or twips) to pixels at 96 dpi.
  int Pixels(int64_t v) const { return static_cast<int>(doc_.twips ? v / 15 : v * 2 / 3); }

  Style StyleOf(const winhelp::Font& f) const {
    Style s;
    s.face = Text(f.face);
    if (s.face.empty()) s.face = "Arial";
    s.family = f.family;
    // A half point is 1/144 inch; Windows rounds the character height to whole pixels.
    s.pixelHeight =
        f.halfPoints > 0 ? Clamp((f.halfPoints * 96 + 72) / 144, 1, kMaxPixelHeight) : 16;
    s.bold = f.bold;
    s.italic = f.italic;
    s.underline = f.underline || f.doubleUnderline;
    s.strikeOut = f.strikeOut;
    s.smallCaps = f.smallCaps;
    s.color = f.color;
    return s;
  }

  int StyleIndex(int font) const {
    return font >= 0 && static_cast<size_t>(font) < model_.styles.size() ? font : 0;
  }

  // The model's index of a picture of the document, -1 when it cannot be shown.
  int PictureIndex(int picture) {
    if (picture < 0 || static_cast<size_t>(picture) >= doc_.pictures.size()) return -1;
    int& index = pictureIndex_[picture];
    if (index != kUnseen) return index;
    winhelp::Picture& p = doc_.pictures[picture];
    const bool bitmap =
        p.width > 0 && p.height > 0 && p.rgb.size() == static_cast<size_t>(p.width) * p.height * 3;
    if (!bitmap) return index = -1;
    model_.pictures.push_back(std::move(p));
    return index = static_cast<int>(model_.pictures.size() - 1);
  }

  Page PageOf(const winhelp::Topic& t) {
    Page page;
    page.title = Text(t.title);
    page.numbers = t.contextNumbers;
    const int pages = static_cast<int>(doc_.topics.size());
    for (const winhelp::Paragraph& p : t.paragraphs) {
      Block b;
      b.align = p.align;
      b.nonScrolling = p.nonScrolling;
      b.above = Clamp(Pixels(p.spaceAbove), 0, kMaxDistance);
      b.below = Clamp(Pixels(p.spaceBelow), 0, kMaxDistance);
      b.left = Clamp(Pixels(p.leftIndent), 0, kMaxDistance);
      b.right = Clamp(Pixels(p.rightIndent), 0, kMaxDistance);
      b.firstLine = Clamp(Pixels(p.firstLineIndent), -b.left, kMaxDistance);
      for (int stop : p.tabStops) {
        if (b.tabs.size() == kMaxTabs) break;
        b.tabs.push_back(Clamp(Pixels(stop), 0, kMaxDistance));
      }
      std::sort(b.tabs.begin(), b.tabs.end());
      b.style = p.runs.empty() ? 0 : StyleIndex(p.runs.front().font);
      for (const winhelp::Run& r : p.runs) {
        Piece piece;
        piece.style = StyleIndex(r.font);
        if (r.link >= 0 && static_cast<size_t>(r.link) < t.links.size()) {
          const winhelp::Link& l = t.links[r.link];
          const bool here = l.file.empty() && l.topic >= 0 && l.topic < pages;
          if (here && l.kind == winhelp::Link::Kind::Jump) piece.target = Target::Jump;
          if (here && l.kind == winhelp::Link::Kind::Popup) piece.target = Target::Popup;
          if (piece.target != Target::None) piece.page = l.topic;
        }
        switch (r.kind) {
          case winhelp::Run::Kind::Text:
            piece.text = Text(r.text);
            if (piece.text.empty()) continue;
            break;
          case winhelp::Run::Kind::LineBreak:
            piece.kind = Piece::Kind::LineBreak;
            break;
          case winhelp::Run::Kind::Tab:
            piece.kind = Piece::Kind::Tab;
            break;
          case winhelp::Run::Kind::Picture:
            piece.kind = Piece::Kind::Picture;
            piece.picture = PictureIndex(r.picture);
            piece.place = r.place;
            if (piece.picture < 0) continue;
            break;
        }
        b.pieces.push_back(std::move(piece));
      }
      page.blocks.push_back(std::move(b));
    }
    return page;
  }

  Document& doc_;
  const int codePage_;
  Model model_;
  std::vector<int> pictureIndex_;
};

}  // namespace

bool Page::HasNonScrolling() const {
  return std::any_of(blocks.begin(), blocks.end(), [](const Block& b) { return b.nonScrolling; });
}

int Model::PageOfContext(int32_t number) const {
  for (size_t i = 0; i < pages.size(); ++i)
    if (std::find(pages[i].numbers.begin(), pages[i].numbers.end(), number) !=
        pages[i].numbers.end())
      return static_cast<int>(i);
  return contents;
}

Model BuildModel(winhelp::Document doc) { return Builder(doc).Build(); }

Model LoadModel(winhelp::ByteView file) { return BuildModel(winhelp::ReadHelpFile(file)); }

Rect Place(const Frame& frame, int screenWidth, int screenHeight) {
  const int sw = std::max(screenWidth, 1), sh = std::max(screenHeight, 1);
  auto scale = [](int units, int screen) {
    return static_cast<int>(int64_t{units} * screen / 1024);
  };
  Rect r;
  r.width = frame.width >= 0 ? scale(frame.width, sw) : sw / 2;
  r.height = frame.height >= 0 ? scale(frame.height, sh) : sh * 3 / 4;
  r.width = std::clamp(r.width, std::min(200, sw), sw);
  r.height = std::clamp(r.height, std::min(150, sh), sh);
  r.x = std::clamp(frame.x >= 0 ? scale(frame.x, sw) : sw / 8, 0, sw - r.width);
  r.y = std::clamp(frame.y >= 0 ? scale(frame.y, sh) : sh / 16, 0, sh - r.height);
  return r;
}

}  // namespace helpview
