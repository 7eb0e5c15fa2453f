// SHG/MRB pictures.
#include "help/picture.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "help/lz77.h"

namespace winhelp {
namespace {

constexpr uint16_t kShgMagic = 0x506C;  // "lP"
constexpr uint16_t kMrbMagic = 0x706C;  // "lp"
constexpr uint8_t kDdb = 5, kDib = 6, kMetafile = 8;
constexpr uint64_t kMaxPixels = 16u << 20;  // larger pictures are refused, not allocated
// Compilers store a few resolutions of one picture (one for each display class); a crafted
// header with thousands is not tried in full.
constexpr uint16_t kMaxResolutions = 16;

Bytes Pack(ByteView raw, Packing packing) {
  switch (packing) {
    case Packing::None:
      return Bytes(raw.begin(), raw.end());
    case Packing::RunLength:
      return RunLengthEncode(raw);
    case Packing::Lz77:
      return lz77::Compress(raw);
    case Packing::Both:
      return lz77::Compress(RunLengthEncode(raw));
  }
  return {};
}

Bytes Unpack(ByteView packed, uint8_t packing, size_t size) {
  switch (packing) {
    case 0:
      return Bytes(packed.begin(), packed.begin() + std::min(size, packed.size()));
    case 1:
      return RunLengthDecode(packed, size);
    case 2:
      return lz77::Decompress(packed, size);
    case 3: {
      // Both: LZ77 outside, run-length inside. The run-length stream's size is not stored;
      // a sane one is at most a little longer than what it codes.
      const Bytes inner = lz77::Decompress(packed, size * 2 + 256);
      return RunLengthDecode(inner, size);
    }
    default:
      throw FormatError("picture: unknown packing " + std::to_string(packing));
  }
}

}  // namespace

Bytes RunLengthDecode(ByteView in, size_t limit) {
  Bytes out;
  size_t i = 0;
  while (i < in.size() && out.size() < limit) {
    const uint8_t n = in[i++];
    if (n & 0x80) {
      const size_t count = std::min<size_t>(n & 0x7F, in.size() - i);
      const size_t keep = std::min(count, limit - out.size());
      out.insert(out.end(), in.begin() + i, in.begin() + i + keep);
      i += count;
    } else if (i < in.size()) {
      out.insert(out.end(), std::min<size_t>(n, limit - out.size()), in[i++]);
    }
  }
  return out;
}

Bytes RunLengthEncode(ByteView in) {
  Bytes out;
  size_t i = 0;
  auto runAt = [&](size_t p) {
    size_t r = 1;
    while (p + r < in.size() && r < 0x7F && in[p + r] == in[p]) ++r;
    return r;
  };
  while (i < in.size()) {
    const size_t r = runAt(i);
    if (r >= 3) {
      out.push_back(static_cast<uint8_t>(r));
      out.push_back(in[i]);
      i += r;
      continue;
    }
    size_t j = i;
    while (j < in.size() && j - i < 0x7F && runAt(j) < 3) ++j;
    out.push_back(static_cast<uint8_t>(0x80 | (j - i)));
    out.insert(out.end(), in.begin() + i, in.begin() + j);
    i = j;
  }
  return out;
}

Bytes EncodePicture(const Picture& p, Packing packing) {
  const size_t stride = (static_cast<size_t>(p.width) * 3 + 3) & ~size_t{3};
  Bytes raw(stride * p.height, 0);
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* src = p.rgb.data() + static_cast<size_t>(y) * p.width * 3;
    uint8_t* dst = raw.data() + static_cast<size_t>(p.height - 1 - y) * stride;  // bottom-up
    for (int x = 0; x < p.width; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  const Bytes packed = Pack(raw, packing);

  Bytes head;
  Writer h(head);
  h.U8(kDib);
  h.U8(static_cast<uint8_t>(packing));
  h.CULong(96);  // dots per inch
  h.CULong(96);
  h.CUShort(1);   // planes
  h.CUShort(24);  // bits a pixel
  h.CULong(static_cast<uint32_t>(p.width));
  h.CULong(static_cast<uint32_t>(p.height));
  h.CULong(0);  // colours used
  h.CULong(0);  // colours important
  h.CULong(static_cast<uint32_t>(packed.size()));
  h.CULong(0);  // hotspots
  const uint32_t dataOffset = static_cast<uint32_t>(head.size() + 8);
  h.U32(dataOffset);
  h.U32(0);

  Bytes out;
  Writer w(out);
  w.U16(kShgMagic);
  w.U16(1);
  w.U32(8);  // the picture follows this header
  w.Append(head);
  w.Append(packed);
  return out;
}

Bytes EncodePictureSmallest(const Picture& p) {
  Bytes best;
  for (Packing k : {Packing::RunLength, Packing::Lz77, Packing::Both, Packing::None}) {
    Bytes b = EncodePicture(p, k);
    if (best.empty() || b.size() < best.size()) best = std::move(b);
  }
  return best;
}

namespace {

// The picture at `offset` of an SHG/MRB; `whole` tells whether its data unpacked to its full
// size (a short bitmap is padded with zero bytes).
Picture DecodeResolution(ByteView shg, uint32_t offset, uint64_t maxPixels, bool& whole) {
  if (offset >= shg.size()) throw FormatError("picture: offset beyond the end");
  ByteView pic = shg.subspan(offset);
  Reader p(pic, "picture");
  const uint8_t type = p.U8();
  const uint8_t packing = p.U8();
  Picture out;
  if (type == kMetafile) {
    p.CUShort();  // mapping mode
    out.width = p.U16();
    out.height = p.U16();
    const uint32_t size = p.CULong();
    const uint32_t packedSize = p.CULong();
    p.CULong();
    const uint32_t at = p.U32();
    if (at > pic.size() || packedSize > pic.size() - at) p.Fail("metafile data beyond the end");
    if (size > maxPixels * 4) p.Fail("metafile too large");
    out.bitCount = 0;
    out.metafile = Unpack(pic.subspan(at, packedSize), packing, size);
    whole = out.metafile.size() >= size;
    return out;
  }
  if (type != kDib && type != kDdb) p.Fail("unknown picture type " + std::to_string(type));
  p.CULong();
  p.CULong();
  const uint16_t planes = p.CUShort();
  const uint16_t bits = p.CUShort();
  const uint32_t width = p.CULong();
  const uint32_t height = p.CULong();
  uint32_t colours = p.CULong();
  p.CULong();
  const uint32_t packedSize = p.CULong();
  p.CULong();
  const uint32_t at = p.U32();
  p.U32();
  if (planes != 1) p.Fail("bitmap with more than one plane");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    p.Fail("unsupported bit count " + std::to_string(bits));
  if (width == 0 || height == 0 || uint64_t{width} * height > maxPixels) p.Fail("bad bitmap size");
  std::vector<Color> palette;
  if (bits <= 8) {
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    if (type == kDib) {
      for (uint32_t i = 0; i < colours; ++i) {
        ByteView q = p.Take(4);
        palette.push_back({q[2], q[1], q[0]});
      }
    } else {
      for (uint32_t i = 0; i < colours; ++i) {
        const uint8_t v = static_cast<uint8_t>(colours > 1 ? i * 255 / (colours - 1) : 0);
        palette.push_back({v, v, v});
      }
    }
  }
  if (at > pic.size() || packedSize > pic.size() - at) p.Fail("bitmap data beyond the end");
  // Device-independent rows are 32-bit aligned and bottom-up; device-dependent ones 16-bit
  // aligned and top-down.
  const size_t align = type == kDib ? 32 : 16;
  const size_t stride = (uint64_t{width} * bits + align - 1) / align * (align / 8);
  Bytes raw = Unpack(pic.subspan(at, packedSize), packing, stride * height);
  whole = raw.size() >= stride * height;
  raw.resize(stride * height, 0);  // a short end, as viewers draw it: the missing bytes zero
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.bitCount = bits;
  out.rgb.resize(size_t{width} * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = raw.data() + (type == kDib ? height - 1 - y : y) * stride;
    uint8_t* dst = out.rgb.data() + size_t{y} * width * 3;
    for (uint32_t x = 0; x < width; ++x, dst += 3) {
      Color c;
      if (bits <= 8) {
        const uint32_t bit = x * bits;
        const uint8_t v =
            static_cast<uint8_t>((row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
        c = v < palette.size() ? palette[v] : Color{};
      } else if (bits == 16) {
        const uint16_t v = static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8);  // 5-5-5
        c = {static_cast<uint8_t>((v >> 10 & 31) * 255 / 31),
             static_cast<uint8_t>((v >> 5 & 31) * 255 / 31),
             static_cast<uint8_t>((v & 31) * 255 / 31)};
      } else {
        const uint8_t* px = row + x * (bits / 8);
        c = {px[2], px[1], px[0]};
      }
      dst[0] = c.r;
      dst[1] = c.g;
      dst[2] = c.b;
    }
  }
  return out;
}

}  // namespace

Picture DecodePicture(ByteView shg, uint64_t maxPixels) {
  maxPixels = std::min(maxPixels, kMaxPixels);
  Reader r(shg, "picture");
  const uint16_t magic = r.U16();
  if (magic != kShgMagic && magic != kMrbMagic) r.Fail("not an SHG or MRB picture");
  const uint16_t count = r.U16();
  if (count == 0) r.Fail("no pictures");
  std::vector<uint32_t> offsets(std::min(count, kMaxResolutions));
  for (uint32_t& o : offsets) o = r.U32();
  // The resolutions in order: the first that unpacks whole; failing that, the first that
  // decodes at all, padded; failing that, the first one's error.
  std::optional<Picture> padded;
  std::exception_ptr firstError;
  for (uint32_t offset : offsets) {
    try {
      bool whole = false;
      Picture p = DecodeResolution(shg, offset, maxPixels, whole);
      if (whole) return p;
      if (!padded) padded = std::move(p);
    } catch (const FormatError&) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (padded) return std::move(*padded);
  std::rethrow_exception(firstError);
}

}  // namespace winhelp
