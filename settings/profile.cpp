// The settings file's reading rule and its in-place write: see profile.h.
#include "settings/profile.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "base/exceptions.h"
#include "base/files.h"

namespace profile {
namespace {

struct Line {
  std::size_t begin;    // first byte of the line
  std::size_t end;      // one past its last byte, line break excluded
  std::size_t next;     // first byte of the following line
};

// Lines ended by CR LF, a lone CR or a lone LF; an LF followed by a CR is two line breaks.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    std::size_t next = end;
    if (end == std::string_view::npos) {
      end = next = text.size();
    } else {
      next = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    lines.push_back({pos, end, next});
    pos = next;
  }
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// The name of a section header line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// Key and value of a key line; nullopt for comments and lines without "=".
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::make_pair(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
}

struct Located {
  bool sectionFound = false;
  std::size_t sectionEnd = 0;   // insertion point after the section's last non-empty line
  bool keyFound = false;
  Line keyLine{};
};

Located Locate(std::string_view text, std::string_view section, std::string_view key) {
  Located where;
  bool inSection = false;
  for (const Line& l : SplitLines(text)) {
    const std::string_view line = text.substr(l.begin, l.end - l.begin);
    if (auto name = SectionName(line)) {
      if (inSection) break;  // the first matching section is the one used
      inSection = SameName(*name, section);
      if (inSection) {
        where.sectionFound = true;
        where.sectionEnd = l.next;
      }
      continue;
    }
    if (!inSection) continue;
    if (!Trim(line).empty()) where.sectionEnd = l.next;
    auto kv = KeyValue(line);
    if (kv && SameName(kv->first, key)) {
      where.keyFound = true;
      where.keyLine = l;
      break;
    }
  }
  return where;
}

// The text's own line break, as its first line break is spelled; LF for a text without one.
std::string LineBreakOf(std::string_view text) {
  const std::size_t at = text.find_first_of("\r\n");
  if (at == std::string_view::npos || text[at] == '\n') return "\n";
  return text.compare(at, 2, "\r\n") == 0 ? "\r\n" : "\r";
}

bool EndsLine(const std::string& text) { return !text.empty() && (text.back() == '\n' || text.back() == '\r'); }

}  // namespace

std::optional<AnsiString> Find(std::string_view text, std::string_view section, std::string_view key) {
  const Located where = Locate(text, section, key);
  if (!where.keyFound) return std::nullopt;
  const Line& l = where.keyLine;
  std::string_view value = KeyValue(text.substr(l.begin, l.end - l.begin))->second;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return AnsiString(value);
}

std::string Replace(std::string_view text, std::string_view section, std::string_view key,
                    std::string_view value) {
  const std::string eol = LineBreakOf(text);
  const Located where = Locate(text, section, key);
  std::string out;
  if (where.keyFound) {
    const Line& l = where.keyLine;
    const std::string_view line = text.substr(l.begin, l.end - l.begin);
    const std::size_t eq = line.find('=');
    // Keep the key as the file spells it, with what stood before the "=".
    std::size_t valueStart = eq + 1;
    while (valueStart < line.size() && IsBlank(line[valueStart])) ++valueStart;
    out.append(text.substr(0, l.begin));
    out.append(line.substr(0, valueStart));
    out.append(value);
    out.append(text.substr(l.end));
    return out;
  }
  if (where.sectionFound) {
    out.append(text.substr(0, where.sectionEnd));
    if (!out.empty() && !EndsLine(out)) out.append(eol);
    out.append(key).append("=").append(value).append(eol);
    out.append(text.substr(where.sectionEnd));
    return out;
  }
  out.append(text);
  if (!out.empty() && !EndsLine(out)) out.append(eol);
  out.append("[").append(section).append("]").append(eol);
  out.append(key).append("=").append(value).append(eol);
  return out;
}

int ParseInteger(const AnsiString& raw, int fallback) {
  const std::string& text = raw;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return fallback;

  auto hexDigit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };

  std::size_t prefix = 0;
  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    prefix = 1;
  } else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    prefix = 2;
  }
  if (prefix) {
    i += prefix;
    if (i == text.size()) return fallback;
    std::uint32_t value = 0;
    int significant = 0;
    for (; i < text.size(); ++i) {
      const int d = hexDigit(text[i]);
      if (d < 0) return fallback;
      if (significant || d) ++significant;
      if (significant > 8) return fallback;
      value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<int>(value);
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return fallback;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return fallback;
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<std::int64_t>(INT_MAX) + 1) return fallback;
  }
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return fallback;
  return static_cast<int>(value);
}

}  // namespace profile

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& key,
                                const AnsiString& fallback) const {
  std::string text;
  if (!files::ReadAll(path_, text)) return fallback;
  return profile::Find(text, section, key).value_or(fallback);
}

int TIniFile::ReadInteger(const AnsiString& section, const AnsiString& key, int fallback) const {
  return profile::ParseInteger(ReadString(section, key, ""), fallback);
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
  const auto edit = [&](const std::string& text) { return profile::Replace(text, section, key, value); };
  if (!files::Rewrite(path_, edit)) throw EIniFileException("Unable to write to " + files::ForDisplay(path_));
}

void TIniFile::WriteInteger(const AnsiString& section, const AnsiString& key, int value) {
  WriteString(section, key, std::to_string(value));
}
