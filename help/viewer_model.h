// What the help viewer shows of a help file, worked out from its document model without any
// widget: the topics as pages of paragraphs in UTF-8 with their styles in pixels, links
// resolved to pages, the pictures, the index and the window the file defines. Whatever a
// file holds, the model only refers to pages, styles and pictures that exist, so the viewer
// needs no checks of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "help/document.h"

namespace helpview {

// The look of a piece of text; sizes in pixels at 96 dpi.
struct Style {
  std::string face;    // the face the file names (the viewer maps it onto faces present here)
  uint8_t family = 3;  // 1 modern, 2 roman, 3 swiss, 4 script, 5 decorative
  int pixelHeight = 16;
  bool bold = false, italic = false, underline = false, strikeOut = false, smallCaps = false;
  winhelp::Color color;
  friend bool operator==(const Style&, const Style&) = default;
};

// What clicking a piece does.
enum class Target { None, Jump, Popup };

struct Piece {
  enum class Kind { Text, LineBreak, Tab, Picture };
  Kind kind = Kind::Text;
  std::string text;  // Text: UTF-8, never empty
  int style = 0;     // index into Model::styles
  Target target = Target::None;
  int page = -1;     // Jump, Popup: the page it leads to
  int picture = -1;  // Picture: index into Model::pictures
  winhelp::Run::Place place = winhelp::Run::Place::Inline;
};

// A paragraph; distances in pixels.
struct Block {
  winhelp::Align align = winhelp::Align::Left;
  bool nonScrolling = false;
  int above = 0, below = 0, left = 0, right = 0, firstLine = 0;
  std::vector<int> tabs;
  std::vector<Piece> pieces;  // none for an empty line
  int style = 0;              // the style of the paragraph's first run: an empty line's height
};

struct Page {
  std::string title;             // UTF-8
  std::vector<int32_t> numbers;  // context numbers that lead here
  std::vector<Block> blocks;
  bool HasNonScrolling() const;
};

struct Entry {
  std::string text;        // UTF-8
  std::vector<int> pages;  // in the file's order, each at most once
};

// The window "main" of the file, or the viewer's defaults.
struct Frame {
  std::string caption;  // UTF-8; empty for none
  // Help units, 1024 to a screen side; -1 for the viewer's default.
  int x = -1, y = -1, width = -1, height = -1;
  bool maximize = false;
  winhelp::Color scroll{255, 255, 255}, nonScroll{255, 255, 255};
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Model {
  std::string title;  // the help title, UTF-8; empty for none
  int contents = 0;   // the page shown first
  Frame frame;
  std::vector<Style> styles;  // never empty
  std::vector<Page> pages;    // never empty
  std::vector<Entry> index;
  std::vector<winhelp::Picture> pictures;  // bitmaps only, rgb of width * height * 3

  // The page of a context number, or the contents page for a number that none has (the
  // number 0 of F1 included).
  int PageOfContext(int32_t number) const;
};

// Limits that keep a crafted file from making the viewer slow: pieces beyond them are left
// out.
inline constexpr int kMaxPixelHeight = 200;
inline constexpr int kMaxDistance = 2000;
inline constexpr size_t kMaxTabs = 32;

// The model of a document as the reader gives it. Pages, styles and pictures it refers to
// always exist; links to other files, macros, metafile pictures and broken references are
// left as plain text or left out. Throws bytes::FormatError for a document without topics.
Model BuildModel(winhelp::Document doc);

// Reads a help file and builds its model. Throws bytes::FormatError for a file that
// cannot be read.
Model LoadModel(bytes::ByteView file);

// The window's place on a screen of `screenWidth` × `screenHeight` pixels: the frame's help
// units scaled to the screen, defaults for what the file leaves open, kept on the screen.
Rect Place(const Frame& frame, int screenWidth, int screenHeight);

}  // namespace helpview
