// LZ77 codec of help files.
#include "help/lz77.h"

#include <vector>

namespace winhelp::lz77 {
namespace {

constexpr size_t kWindow = 4096;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 18;
constexpr size_t kHashBits = 14;
constexpr int kMaxTries = 256;  // candidates looked at per position

}  // namespace

Bytes Decompress(ByteView in, size_t limit) {
  Bytes out;
  size_t i = 0;
  while (i < in.size() && out.size() < limit) {
    const uint8_t flags = in[i++];
    for (int bit = 0; bit < 8 && i < in.size() && out.size() < limit; ++bit) {
      if (!(flags & (1 << bit))) {
        out.push_back(in[i++]);
        continue;
      }
      if (i + 1 >= in.size()) return out;
      const uint16_t word = static_cast<uint16_t>(in[i] | in[i + 1] << 8);
      i += 2;
      const size_t distance = (word & 0x0FFF) + 1;
      size_t length = (word >> 12) + kMinMatch;
      if (distance > out.size())
        throw FormatError("LZ77 data: match before the start of the output");
      while (length-- && out.size() < limit) out.push_back(out[out.size() - distance]);
    }
  }
  return out;
}

Bytes Compress(ByteView in) {
  const size_t n = in.size();
  Bytes out;
  out.reserve(n / 2 + 16);
  std::vector<int32_t> head(size_t{1} << kHashBits, -1);
  std::vector<int32_t> prev(n, -1);
  auto hash = [&](size_t p) {
    const uint32_t v = in[p] | in[p + 1] << 8 | in[p + 2] << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](size_t p) {
    if (p + kMinMatch > n) return;
    const uint32_t h = hash(p);
    prev[p] = head[h];
    head[h] = static_cast<int32_t>(p);
  };
  auto longest = [&](size_t p, size_t& distance) -> size_t {
    if (p + kMinMatch > n) return 0;
    const size_t max = std::min(kMaxMatch, n - p);
    size_t best = 0;
    int tries = 0;
    for (int32_t c = head[hash(p)]; c >= 0 && p - c <= kWindow && tries < kMaxTries;
         c = prev[c], ++tries) {
      size_t len = 0;
      while (len < max && in[c + len] == in[p + len]) ++len;
      if (len > best) {
        best = len;
        distance = p - c;
        if (best == max) break;
      }
    }
    return best >= kMinMatch ? best : 0;
  };

  size_t flagAt = 0;
  int bit = 8;
  auto item = [&](bool match) {
    if (bit == 8) {
      flagAt = out.size();
      out.push_back(0);
      bit = 0;
    }
    if (match) out[flagAt] |= static_cast<uint8_t>(1 << bit);
    ++bit;
  };
  auto emitMatch = [&](size_t len, size_t distance) {
    item(true);
    const uint16_t word = static_cast<uint16_t>((len - kMinMatch) << 12 | (distance - 1));
    out.push_back(static_cast<uint8_t>(word));
    out.push_back(static_cast<uint8_t>(word >> 8));
  };

  size_t i = 0;
  while (i < n) {
    size_t distance = 0;
    const size_t len = longest(i, distance);
    insert(i);
    if (len == 0) {
      item(false);
      out.push_back(in[i++]);
      continue;
    }
    // One step of lazy matching: a longer match one byte on wins over this one.
    size_t nextDistance = 0;
    if (len < kMaxMatch && i + 1 < n && longest(i + 1, nextDistance) > len) {
      item(false);
      out.push_back(in[i++]);
      continue;
    }
    emitMatch(len, distance);
    for (size_t k = 1; k < len; ++k) insert(i + k);
    i += len;
  }
  return out;
}

}  // namespace winhelp::lz77
