// The document model of a help file, as the writer takes it and the reader gives it: topics
// in file order with their titles, context numbers, paragraphs of runs and links; fonts,
// pictures (decoded to RGB), window definitions and the keyword index. Texts are 8-bit
// strings in the file's code page (see CodePage).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace winhelp {

struct Color {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

struct Font {
  std::string face;
  int halfPoints = 24;  // size in half points
  bool bold = false, italic = false, underline = false, strikeOut = false;
  bool doubleUnderline = false, smallCaps = false;
  uint8_t family = 3;  // 1 modern, 2 roman, 3 swiss, 4 script, 5 decorative
  Color color;
  Color background{255, 255, 255};
  friend bool operator==(const Font&, const Font&) = default;
};

enum class Align { Left, Center, Right };

// Where a hotspot leads.
struct Link {
  enum class Kind { Jump, Popup, Macro, ExternalJump, ExternalPopup };
  Kind kind = Kind::Jump;
  std::string context;  // writer: the target's context string; reader: empty
  uint32_t hash = 0;    // context hash of the target; the writer computes it from `context`
  int topic = -1;       // reader: index of the target topic of this file, -1 when none
  std::string macro;    // Macro
  std::string file;     // External: the help file, empty for this one
  std::string window;   // External: a window name, empty for the current window
};

// A piece of a paragraph.
struct Run {
  enum class Kind { Text, LineBreak, Tab, Picture };
  enum class Place { Inline, Left, Right };  // how a picture sits in its line
  Kind kind = Kind::Text;
  std::string text;  // Text
  int font = 0;      // index into Document::fonts
  int link = -1;     // index into Topic::links, -1 for none
  int picture = -1;  // Picture: index into Document::pictures
  Place place = Place::Inline;
};

// A paragraph of one alignment. An empty line is a paragraph whose only run is an empty text
// run, whose font gives the line its height.
struct Paragraph {
  Align align = Align::Left;
  bool nonScrolling = false;  // belongs to the region above the scrolling text
  // In the file's units (half points or twips, see Document::twips).
  int spaceAbove = 0, spaceBelow = 0, lineSpacing = 0;
  int leftIndent = 0, rightIndent = 0, firstLineIndent = 0;
  std::vector<int> tabStops;
  std::vector<Run> runs;
};

struct Topic {
  std::string title;
  std::vector<std::string> contexts;    // writer: context strings of the topic
  std::vector<uint32_t> hashes;         // reader: context hashes that lead here
  std::vector<int32_t> contextNumbers;  // numbers that the file maps to the topic
  std::vector<std::string> macros;      // run when the topic is shown
  std::vector<Paragraph> paragraphs;
  std::vector<Link> links;
  uint32_t offset = 0;  // reader: the topic's position in the file's topic offsets
};

struct Picture {
  int width = 0, height = 0;
  int bitCount = 24;              // as stored
  std::vector<uint8_t> rgb;       // width * height * 3 bytes, top row first; empty for a metafile
  std::vector<uint8_t> metafile;  // a Windows metafile, when the picture is one
};

struct Window {
  std::string type;  // the name the file uses for it, e.g. "main"
  std::string name, caption;
  // Position and size in help units, 1024 to a screen side; -1 for the viewer's default.
  int x = -1, y = -1, width = -1, height = -1;
  bool maximize = false;
  Color scroll{255, 255, 255}, nonScroll{255, 255, 255};
};

struct Keyword {
  std::string text;
  std::vector<int> topics;  // indices into Document::topics
};

struct Document {
  std::string title;  // empty for none
  std::string copyright;
  std::string contentsFile;  // the contents (.cnt) file the help file names
  uint16_t lcid = 0;
  uint8_t charset = 0;              // a Windows character set; 238 is East European
  int contentsTopic = 0;            // index of the topic shown first
  std::vector<std::string> macros;  // run when the file is opened
  std::vector<Font> fonts;
  std::vector<Window> windows;
  std::vector<Topic> topics;
  std::vector<Keyword> keywords;  // the index, in its order
  std::vector<Picture> pictures;
  bool twips = false;  // reader: paragraph metrics in twips rather than half points

  // Index of the topic with that context number or context hash, -1 for none.
  int TopicByNumber(int32_t number) const;
  int TopicByHash(uint32_t hash) const;
};

// The Windows code page of a character set (238 -> 1250); 1252 for unknown sets.
int CodePage(uint8_t charset);

}  // namespace winhelp
