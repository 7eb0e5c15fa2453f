// Context string hash.
#include "help/hash.h"

namespace winhelp {
namespace {

// The value each character adds; case is folded and a few punctuation marks share values
// with digits. Values above 0x7F count as negative.
int8_t CharValue(uint8_t c) {
  switch (c) {
    case '!':
      return 0x0B;
    case '.':
      return 0x0C;
    case '0':
      return 0x0A;
    case '[':
      return 0x0B;
    case '\\':
      return 0x0C;
    case ']':
      return 0x0D;
    case '^':
      return 0x0E;
    case '_':
      return 0x0D;
    case 0xB4:
      return 0x0B;
    default:
      break;
  }
  if (c < 0x60) return static_cast<int8_t>(static_cast<uint8_t>(c + 0xD0));
  if (c < 0x80) return static_cast<int8_t>(c - 0x50);
  return static_cast<int8_t>(static_cast<uint8_t>(c - 0x30));
}

}  // namespace

uint32_t ContextHash(std::string_view context) {
  if (context.empty()) return 1;
  uint32_t h = 0;
  for (char ch : context) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c == 0) break;
    h = h * 43 + static_cast<uint32_t>(static_cast<int32_t>(CharValue(c)));
  }
  return h;
}

}  // namespace winhelp
