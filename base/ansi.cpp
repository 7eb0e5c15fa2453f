// windows-1250 and its reverse map, and UTF-8 decoded into it.
#include "base/ansi.h"

#include <array>
#include <cstdint>

#include "base/cp1250.h"

namespace ansi {
namespace {

constexpr const std::array<char16_t, 128>& kHigh = cp1250::kHigh;

// Reverse map for the code points of the upper half, built once.
struct Reverse {
  std::array<unsigned char, 0x10000> byte{};  // 0 = not in windows-1250
  Reverse() {
    for (int i = 0; i < 128; ++i) byte[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
  }
};

const Reverse& reverse() {
  static const Reverse r;
  return r;
}

// The code point of the well-formed UTF-8 sequence at `at`, advancing `at` past it; -1 (and
// `at` unchanged) when the bytes there are not one: a stray or overlong lead, a missing
// continuation, a surrogate or a value beyond U+10FFFF.
int32_t NextCodePoint(std::string_view s, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return s[at++];
  std::size_t length;
  int32_t least;
  int32_t code;
  if (lead < 0xC2) return -1;
  if (lead < 0xE0) {
    length = 2, least = 0x80, code = lead & 0x1F;
  } else if (lead < 0xF0) {
    length = 3, least = 0x800, code = lead & 0x0F;
  } else if (lead < 0xF5) {
    length = 4, least = 0x10000, code = lead & 0x07;
  } else {
    return -1;
  }
  if (s.size() - at < length) return -1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return -1;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  if (code < least || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) return -1;
  at += length;
  return code;
}

}  // namespace

char16_t ToUnicode(unsigned char byte) { return byte < 0x80 ? byte : kHigh[byte - 0x80]; }

int FromUnicode(char16_t code) {
  if (code < 0x80) return code;
  const unsigned char b = reverse().byte[code];
  return b ? b : -1;
}

AnsiString FromUtf8(std::string_view utf8) {
  AnsiString out;
  out.reserve(utf8.size());
  // A byte order mark at the start is not text (Qt's decoder drops it too).
  std::size_t at = utf8.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < utf8.size()) {
    const int32_t code = NextCodePoint(utf8, at);
    if (code < 0) ++at;  // one "?" for the byte, then on with the next
    const int b = code < 0 || code > 0xFFFF ? -1 : FromUnicode(static_cast<char16_t>(code));
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

}  // namespace ansi
