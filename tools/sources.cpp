// Parser of the help document's sources.
#include "tools/sources.h"

#include <QString>
#include <algorithm>
#include <map>
#include <sstream>

#include "toolkit/ansi.h"

namespace helpsrc {
namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, sep)) parts.push_back(Trim(part));
  return parts;
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& pictures) : pictures_(pictures) {}

  winhelp::Document Run(const std::string& text) {
    std::stringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
      ++line_;
      const std::string s = Trim(raw);
      if (s.empty() || s[0] == '#') continue;
      if (s.front() == '[') {
        if (s.back() != ']') Fail("bad section header");
        Section(Trim(s.substr(1, s.size() - 2)));
        continue;
      }
      const size_t eq = s.find('=');
      if (eq == std::string::npos) Fail("expected key = value");
      Entry(Trim(s.substr(0, eq)), Trim(s.substr(eq + 1)));
    }
    ResolveLinks();
    return std::move(doc_);
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw SourceError("help sources, line " + std::to_string(line_) + ": " + why);
  }

  // UTF-8 text of the sources as windows-1250 bytes.
  AnsiString Ansi(const std::string& utf8) const {
    const QString u = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const AnsiString a = ansi::Encode(u);
    if (ansi::Decode(a) != u) Fail("text that windows-1250 cannot hold: " + utf8);
    return a;
  }

  int Number(const std::string& s) const {
    try {
      size_t used = 0;
      const long v = std::stol(s, &used, 0);
      if (used != s.size()) throw std::invalid_argument(s);
      return static_cast<int>(v);
    } catch (const std::exception&) {
      Fail("not a number: " + s);
    }
  }

  winhelp::Color Colour(const std::string& s) const {
    if (s.size() != 7 || s[0] != '#') Fail("colour is not #RRGGBB: " + s);
    const int v = Number("0x" + s.substr(1));
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  }

  int FontIndex(const std::string& name) const {
    auto it = fonts_.find(name);
    if (it == fonts_.end()) Fail("unknown font " + name);
    return it->second;
  }

  void Section(const std::string& name) {
    if (name == "options" || name == "fonts" || name == "index") {
      section_ = name;
      return;
    }
    if (name.rfind("topic ", 0) != 0) Fail("unknown section " + name);
    section_ = "topic";
    const std::string context = Trim(name.substr(6));
    if (context.empty()) Fail("topic without a context string");
    if (topicByContext_.count(context)) Fail("context used twice: " + context);
    topicByContext_[context] = static_cast<int>(doc_.topics.size());
    doc_.topics.emplace_back();
    doc_.topics.back().contexts.push_back(context);
    align_ = winhelp::Align::Left;
    font_ = 0;
  }

  void Entry(const std::string& key, const std::string& value) {
    if (section_ == "options") return Option(key, value);
    if (section_ == "fonts") return AddFont(key, value);
    if (section_ == "index") return AddKeyword(key, value);
    if (section_ == "topic") return TopicEntry(key, value);
    Fail("entry outside a section");
  }

  void Option(const std::string& key, const std::string& value) {
    if (key == "lcid") {
      doc_.lcid = static_cast<uint16_t>(Number(value));
    } else if (key == "charset") {
      doc_.charset = static_cast<uint8_t>(Number(value));
    } else if (key == "contents-file") {
      doc_.contentsFile = Ansi(value);
    } else if (key == "title") {
      doc_.title = Ansi(value);
    } else if (key == "window") {
      const auto f = Split(value, ',');
      if (f.size() != 7) Fail("window needs name, x, y, width, height and two colours");
      winhelp::Window w;
      // Viewers find a window by its name; compilers write it as the type as well.
      w.name = w.type = Ansi(f[0]);
      w.x = Number(f[1]);
      w.y = Number(f[2]);
      w.width = Number(f[3]);
      w.height = Number(f[4]);
      w.scroll = Colour(f[5]);
      w.nonScroll = Colour(f[6]);
      doc_.windows.push_back(w);
    } else {
      Fail("unknown option " + key);
    }
  }

  void AddFont(const std::string& name, const std::string& value) {
    const auto f = Split(value, ',');
    if (f.size() != 4) Fail("font needs face, points, weight and colour");
    winhelp::Font font;
    font.face = Ansi(f[0]);
    font.halfPoints = 2 * Number(f[1]);
    if (f[2] != "bold" && f[2] != "regular") Fail("weight is bold or regular");
    font.bold = f[2] == "bold";
    font.family = 3;  // swiss
    font.color = Colour(f[3]);
    fonts_[name] = static_cast<int>(doc_.fonts.size());
    doc_.fonts.push_back(font);
  }

  void AddKeyword(const std::string& key, const std::string& value) {
    winhelp::Keyword k;
    k.text = Ansi(key);
    for (const std::string& c : Split(value, ','))
      pendingKeywords_.push_back({doc_.keywords.size(), c, line_});
    doc_.keywords.push_back(k);
  }

  void TopicEntry(const std::string& key, const std::string& value) {
    winhelp::Topic& t = doc_.topics.back();
    if (key == "title") {
      t.title = Ansi(value);
    } else if (key == "number") {
      t.contextNumbers.push_back(Number(value));
    } else if (key == "align") {
      if (value == "left") {
        align_ = winhelp::Align::Left;
      } else if (value == "center") {
        align_ = winhelp::Align::Center;
      } else if (value == "right") {
        align_ = winhelp::Align::Right;
      } else {
        Fail("align is left, center or right");
      }
    } else if (key == "font") {
      font_ = FontIndex(value);
    } else if (key == "picture") {
      auto it = std::find(pictures_.begin(), pictures_.end(), value);
      if (it == pictures_.end()) Fail("unknown picture " + value);
      winhelp::Paragraph p;
      p.align = align_;
      winhelp::Run r;
      r.kind = winhelp::Run::Kind::Picture;
      r.font = font_;
      r.picture = static_cast<int>(it - pictures_.begin());
      p.runs.push_back(r);
      t.paragraphs.push_back(p);
    } else if (key == "line") {
      t.paragraphs.push_back(Line(t, value));
    } else {
      Fail("unknown topic key " + key);
    }
  }

  // A paragraph from a line's markup: "{font}" switches the font, "[context|text]" is a jump.
  winhelp::Paragraph Line(winhelp::Topic& t, const std::string& markup) {
    winhelp::Paragraph p;
    p.align = align_;
    int font = font_;
    std::string text;
    auto flush = [&](int link) {
      if (text.empty()) return;
      winhelp::Run r;
      r.text = Ansi(text);
      r.font = font;
      r.link = link;
      p.runs.push_back(r);
      text.clear();
    };
    for (size_t i = 0; i < markup.size();) {
      const char c = markup[i];
      if (c == '{') {
        const size_t e = markup.find('}', i);
        if (e == std::string::npos) Fail("unclosed {");
        flush(-1);
        font = FontIndex(markup.substr(i + 1, e - i - 1));
        i = e + 1;
      } else if (c == '[') {
        const size_t bar = markup.find('|', i), e = markup.find(']', i);
        if (bar == std::string::npos || e == std::string::npos || bar > e)
          Fail("link is [context|text]");
        flush(-1);
        winhelp::Link l;
        l.context = markup.substr(i + 1, bar - i - 1);
        pendingLinks_.push_back({doc_.topics.size() - 1, t.links.size(), l.context, line_});
        t.links.push_back(l);
        text = markup.substr(bar + 1, e - bar - 1);
        flush(static_cast<int>(t.links.size() - 1));
        i = e + 1;
      } else {
        text += c;
        ++i;
      }
    }
    flush(-1);
    if (p.runs.empty()) {
      winhelp::Run r;  // an empty line, in the current font
      r.font = font;
      p.runs.push_back(r);
    }
    return p;
  }

  void ResolveLinks() {
    for (const auto& l : pendingLinks_) {
      line_ = l.line;
      if (!topicByContext_.count(l.context)) Fail("link to unknown context " + l.context);
    }
    for (const auto& k : pendingKeywords_) {
      line_ = k.line;
      auto it = topicByContext_.find(k.context);
      if (it == topicByContext_.end()) Fail("keyword for unknown context " + k.context);
      doc_.keywords[k.keyword].topics.push_back(it->second);
    }
  }

  struct PendingLink {
    size_t topic, link;
    std::string context;
    int line;
  };
  struct PendingKeyword {
    size_t keyword;
    std::string context;
    int line;
  };

  const std::vector<std::string>& pictures_;
  winhelp::Document doc_;
  std::string section_;
  int line_ = 0;
  std::map<std::string, int> fonts_;
  std::map<std::string, int> topicByContext_;
  winhelp::Align align_ = winhelp::Align::Left;
  int font_ = 0;
  std::vector<PendingLink> pendingLinks_;
  std::vector<PendingKeyword> pendingKeywords_;
};

}  // namespace

winhelp::Document Parse(const std::string& text, const std::vector<std::string>& pictures) {
  return Parser(pictures).Run(text);
}

}  // namespace helpsrc
