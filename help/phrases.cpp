// Phrase tables.
#include "help/phrases.h"

#include <algorithm>

#include "help/lz77.h"

namespace winhelp {

void Phrases::LoadOld(ByteView file) {
  Reader r(file, "|Phrases");
  const uint16_t count = r.U16();
  if (r.U16() != 0x0100) return;  // another layout (media viewer files); not supported
  const uint32_t size = r.U32();
  if (size > (16u << 20)) r.Fail("phrase text too large");
  std::vector<uint16_t> offsets;
  for (uint32_t i = 0; i <= count; ++i) offsets.push_back(r.U16());
  const Bytes chars = lz77::Decompress(r.Take(r.Remaining()), size);
  // Offsets count from the start of the offset table, which the characters follow.
  std::vector<Bytes> table;
  for (uint32_t i = 0; i < count; ++i) {
    if (offsets[i] < offsets[0] || offsets[i + 1] < offsets[i])
      r.Fail("phrase offsets out of order");
    const size_t a = offsets[i] - offsets[0], b = offsets[i + 1] - offsets[0];
    if (b > chars.size()) r.Fail("phrase offsets beyond the phrases");
    table.emplace_back(chars.begin() + a, chars.begin() + b);
  }
  phrases_ = std::move(table);
  hall_ = false;
}

void Phrases::LoadHall(ByteView index, ByteView image) {
  Reader r(index, "|PhrIndex");
  r.U32();
  const uint32_t count = r.U32();
  r.U32();
  const uint32_t imageSize = r.U32();
  const uint32_t imageCompressed = r.U32();
  r.U32();
  const uint16_t bits = r.U16() & 0x0F;
  r.U16();
  if (count > (1u << 20) || imageSize > (16u << 20)) r.Fail("phrase table too large");
  ByteView stream = r.Take(r.Remaining());
  size_t bit = 0;
  auto getBit = [&]() {
    if (bit / 8 >= stream.size()) r.Fail("phrase lengths cut short");
    const bool v = stream[bit / 8] >> (bit % 8) & 1;
    ++bit;
    return v;
  };
  std::vector<size_t> offsets{0};
  for (uint32_t i = 0; i < count; ++i) {
    size_t n = 1;
    while (getBit()) n += size_t{1} << bits;
    if (getBit()) n += 1;
    for (int k = 1; k < 5; ++k)
      if (bits > k && getBit()) n += size_t{1} << k;
    offsets.push_back(offsets.back() + n);
  }
  const Bytes chars =
      imageCompressed != imageSize
          ? lz77::Decompress(image, imageSize)
          : Bytes(image.begin(), image.begin() + std::min<size_t>(imageSize, image.size()));
  std::vector<Bytes> table;
  for (uint32_t i = 0; i < count; ++i) {
    if (offsets[i + 1] > chars.size()) throw FormatError("|PhrImage shorter than its phrases");
    table.emplace_back(chars.begin() + offsets[i], chars.begin() + offsets[i + 1]);
  }
  phrases_ = std::move(table);
  hall_ = true;
}

Bytes Phrases::Expand(ByteView in, size_t limit) const {
  Bytes out;
  auto phrase = [&](size_t n) {
    if (n < phrases_.size()) out.insert(out.end(), phrases_[n].begin(), phrases_[n].end());
  };
  for (size_t i = 0; i < in.size() && out.size() < limit;) {
    const uint8_t c = in[i++];
    if (!hall_) {
      if (c == 0 || c > 15) {
        out.push_back(c);
      } else if (i < in.size()) {
        const size_t v = (c - 1) * 256u + in[i++];
        phrase(v / 2);
        if (v & 1) out.push_back(' ');
      }
    } else if (!(c & 1)) {
      phrase(c / 2);
    } else if ((c & 3) == 1) {
      if (i < in.size()) phrase((c >> 2) * 256u + 128 + in[i++]);
    } else if ((c & 7) == 3) {
      const size_t n = std::min<size_t>(c / 8 + 1, in.size() - i);
      out.insert(out.end(), in.begin() + i, in.begin() + i + n);
      i += n;
    } else {
      out.insert(out.end(), c / 16 + 1, (c & 15) == 7 ? ' ' : 0);
    }
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace winhelp
