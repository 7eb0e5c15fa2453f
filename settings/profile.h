// The settings file: INI text read and written in the manner of the Windows profile-string
// functions. Section and key names match without regard to case; a write changes the one
// value and keeps every other section, key, comment and line as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/ansi.h"

namespace profile {

// The value of `key` in `section` of the INI text, with blanks and tabs around it removed
// and one pair of enclosing quotes taken off; nullopt when the section or key is missing.
std::optional<AnsiString> Find(std::string_view text, std::string_view section, std::string_view key);

// The INI text with `key` in `section` set to `value`: the key's line is rewritten in place,
// a missing key is added at the end of its section, a missing section at the end of the text.
std::string Replace(std::string_view text, std::string_view section, std::string_view key,
                    std::string_view value);

// The integer reading rule: an optional sign and decimal digits within the signed 32-bit
// range, or "$", "x", "X", "0x" or "0X" and up to eight significant hexadecimal digits read
// as a 32-bit pattern; leading spaces skipped; anything else gives `fallback`.
int ParseInteger(const AnsiString& text, int fallback);

}  // namespace profile

// A settings file by path. It keeps only the path; every call reads or writes the file.
class TIniFile {
 public:
  explicit TIniFile(std::string path) : path_(std::move(path)) {}

  const std::string& FileName() const { return path_; }

  // "" when the file, the section or the key is missing, or the file cannot be read.
  AnsiString ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& fallback) const;
  int ReadInteger(const AnsiString& section, const AnsiString& key, int fallback) const;

  // Throws EIniFileException "Unable to write to <path>" when the system refuses the write.
  void WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value);
  void WriteInteger(const AnsiString& section, const AnsiString& key, int value);

 private:
  std::string path_;
};
