// libFuzzer target: the settings file's reader, its integer reading rule and its writer.
// The input is a section name, a key, a value and the INI text, separated by NUL bytes.
// Checked, besides crashes:
// - the reading rule and the reader against oracles written here from the rules' wording: the
//   integer rule, and a reader that splits the whole text into sections and keys first;
// - a write followed by a read gives the value back, a second write of it changes nothing,
//   and the write changes the bytes of one line at most (or only adds lines) and, as the
//   oracle reads them, no other key's value;
// - the same through the settings file itself, on a file in a scratch folder.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/support.h"
#include "settings/profile.h"

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool HasBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// The reading rule, step by step as it is worded: nullopt where the default applies.
std::optional<int> ReadingRule(std::string text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text = "$" + text.substr(2);
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (!t.starts_with(prefix)) continue;
    std::string_view digits = t.substr(prefix.size());
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
      if (!IsHexDigit(c)) return std::nullopt;
    digits = WithoutLeadingZeros(digits);
    if (digits.size() > 8) return std::nullopt;
    const uint32_t pattern = static_cast<uint32_t>(std::stoul(std::string(digits), nullptr, 16));
    int value;
    std::memcpy(&value, &pattern, sizeof value);
    return value;
  }
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (!IsDigit(c)) return std::nullopt;
  t = WithoutLeadingZeros(t);
  if (t.size() > 10) return std::nullopt;
  long long value = std::stoll(std::string(t));
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

void CheckReadingRule(const std::string& text) {
  const std::optional<int> want = ReadingRule(text);
  for (int fallback : {1, -77})  // two defaults, so a value equal to one is told apart
    FUZZ_CHECK(profile::ParseInteger(text, fallback) == want.value_or(fallback));
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names that a write can give back unchanged: one line's worth, nothing that trimming or the
// quote rule would take off, a key that does not read as a comment or a section.
bool Writable(std::string_view section, std::string_view key, std::string_view value) {
  if (HasBreak(section) || HasBreak(key) || HasBreak(value)) return false;
  if (Trim(section) != section || section.find(']') != std::string_view::npos) return false;
  if (Trim(key) != key || key.find('=') != std::string_view::npos) return false;
  if (!key.empty() && (key.front() == ';' || key.front() == '[')) return false;
  if (Trim(value) != value) return false;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return false;
  return true;
}

// The reader as its rule is worded, on the whole text at once: lines end at CR LF, a lone CR
// or a lone LF; a line that, trimmed of blanks and tabs, starts with "[" and holds a "]"
// starts the section named by what stands between them, trimmed; any other line with a "="
// that does not start with ";" holds a key (before the first "=") and its value (after it),
// both trimmed, the value without one pair of enclosing quotes. Key lines before the first
// section belong to none. A read looks in the first section of the name, at the first key
// of the name, names matched without regard to case.
struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};

std::vector<Section> Sections(std::string_view text) {
  std::vector<Section> sections;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    const std::string_view raw = text.substr(pos, end - pos);
    pos = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    const std::string_view line = Trim(raw);
    const std::size_t close = line.find(']');
    if (!line.empty() && line.front() == '[' && close != std::string_view::npos) {
      sections.push_back({std::string(Trim(line.substr(1, close - 1))), {}});
      continue;
    }
    const std::size_t eq = line.find('=');
    if (sections.empty() || eq == std::string_view::npos || line.front() == ';') continue;
    std::string_view value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    sections.back().keys.emplace_back(std::string(Trim(line.substr(0, eq))), std::string(value));
  }
  return sections;
}

std::optional<std::string> Read(const std::vector<Section>& sections, std::string_view section,
                                std::string_view key) {
  for (const Section& s : sections) {
    if (!SameName(s.name, section)) continue;
    for (const auto& [k, v] : s.keys)
      if (SameName(k, key)) return v;
    return std::nullopt;
  }
  return std::nullopt;
}

// The section and key pairs that the oracle finds in the text, to probe with.
std::vector<std::pair<std::string, std::string>> Probes(const std::vector<Section>& sections) {
  std::vector<std::pair<std::string, std::string>> probes;
  for (const Section& s : sections) {
    if (s.keys.empty()) probes.emplace_back(s.name, "");
    for (const auto& kv : s.keys)
      if (probes.size() < 16) probes.emplace_back(s.name, kv.first);
  }
  if (probes.size() > 16) probes.resize(16);
  return probes;
}

// What a write of `section`/`key` may change from `before` to `after`: the bytes of the key's
// line when the key was there, else nothing but added bytes; and no other key's value.
void CheckOthersKept(std::string_view before, std::string_view after, std::string_view section,
                     std::string_view key, bool keyWasThere) {
  std::size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  const std::string_view removed = before.substr(head, before.size() - head - tail);
  const std::string_view added = after.substr(head, after.size() - head - tail);
  if (keyWasThere) {
    FUZZ_CHECK(!HasBreak(removed) && !HasBreak(added));
  } else {
    FUZZ_CHECK(removed.empty());
  }
  const std::vector<Section> was = Sections(before), is = Sections(after);
  for (const auto* text : {&was, &is})
    for (const auto& [s, k] : Probes(*text)) {
      if (SameName(s, section) && SameName(k, key)) continue;
      FUZZ_CHECK(Read(was, s, k) == Read(is, s, k));
    }
}

// Returns the text after the write.
std::string CheckWrite(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view value) {
  const bool there = profile::Find(text, section, key).has_value();
  std::string after = profile::Replace(text, section, key, value);
  FUZZ_CHECK(profile::Find(after, section, key) == std::optional<AnsiString>(value));
  FUZZ_CHECK(Read(Sections(after), section, key) == std::optional<std::string>(value));
  FUZZ_CHECK(profile::Replace(after, section, key, value) == after);
  CheckOthersKept(text, after, section, key, there);
  return after;
}

void WriteFile(const std::string& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()));
  ::close(fd);
}

// The settings file itself: what it reads is what the text gives, a written port number
// reads back, and the other keys keep their values.
void CheckFile(const std::string& text, int port) {
  static const std::string path = fuzz::ScratchDir() + "/QUORL.INI";
  WriteFile(path, text);
  TIniFile ini(path);
  const std::optional<AnsiString> found = profile::Find(text, "PORT", "Port");
  FUZZ_CHECK(ini.ReadInteger("PORT", "Port", 1) == profile::ParseInteger(found.value_or(""), 1));
  ini.WriteInteger("PORT", "Port", port);
  FUZZ_CHECK(ini.ReadInteger("PORT", "Port", 1) == port);
  const std::vector<Section> sections = Sections(text);
  for (const auto& [s, k] : Probes(sections)) {
    if (SameName(s, "PORT") && SameName(k, "Port")) continue;
    FUZZ_CHECK(ini.ReadString(s, k, "\x01") == Read(sections, s, k).value_or("\x01"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  for (std::string_view& part : parts) {
    const std::size_t nul = std::min(in.find('\0'), in.size());
    part = in.substr(0, nul);
    in.remove_prefix(std::min(nul + 1, in.size()));
  }
  const std::string section(parts[0]), key(parts[1]), value(parts[2]);
  const std::string text(in);

  CheckReadingRule(value);
  CheckReadingRule(text);
  const std::vector<Section> sections = Sections(text);
  const std::optional<AnsiString> found = profile::Find(text, section, key);
  FUZZ_CHECK(found == Read(sections, section, key));
  for (const auto& [s, k] : Probes(sections))
    FUZZ_CHECK(profile::Find(text, s, k) == Read(sections, s, k));
  if (found) CheckReadingRule(*found);

  if (Writable(section, key, value)) CheckWrite(text, section, key, value);
  // A number as the settings dialog writes it, from the value's first bytes.
  int port = 0;
  std::memcpy(&port, value.data(), std::min(value.size(), sizeof port));
  const bool named = Writable(section, key, "");
  const std::string s = named ? section : "PORT", k = named ? key : "Port";
  const std::string after = CheckWrite(text, s, k, std::to_string(port));
  FUZZ_CHECK(profile::ParseInteger(profile::Find(after, s, k).value_or(""), 1) == port);
  CheckFile(text, port);
  return 0;
}
