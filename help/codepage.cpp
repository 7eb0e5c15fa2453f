// Code page tables of the upper half (0x80-0xFF); 0 marks a byte the code page leaves out.
#include "help/codepage.h"

#include <array>
#include <cstdint>

#include "base/cp1250.h"

namespace winhelp {
namespace {

using Half = std::array<char16_t, 128>;

// windows-1250 as the program's text has it; its undefined bytes (C1 controls there) drop out.
constexpr Half MakeCp1250() {
  Half h = cp1250::kHigh;
  for (char16_t& c : h)
    if (c >= 0x80 && c < 0xA0) c = 0;
  return h;
}
constexpr Half kCp1250 = MakeCp1250();

// windows-1252: its own 0x80-0x9F, Latin-1 above.
constexpr Half MakeCp1252() {
  constexpr char16_t low[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88
      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98
  };
  Half h{};
  for (int i = 0; i < 32; ++i) h[i] = low[i];
  for (int i = 32; i < 128; ++i) h[i] = static_cast<char16_t>(0x80 + i);
  return h;
}
constexpr Half kCp1252 = MakeCp1252();

void Append(std::string& out, char16_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string ToUtf8(std::string_view bytes, int codePage) {
  const Half& high = codePage == 1250 ? kCp1250 : kCp1252;
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x20 || b == 0x7F) continue;
    const char16_t c = b < 0x80 ? b : high[b - 0x80];
    if (c) Append(out, c);
  }
  return out;
}

}  // namespace winhelp
