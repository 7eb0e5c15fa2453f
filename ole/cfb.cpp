// Compound file writer and checking reader.
#include "ole/cfb.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace ole {

Clsid Clsid::Parse(const std::string& text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-')
    throw std::invalid_argument("not a class identifier: " + text);
  std::string hex;
  for (char c : text.substr(1, 36))
    if (c != '-') hex += c;
  std::array<uint8_t, 16> raw{};
  for (int i = 0; i < 16; ++i) {
    unsigned v = 0;
    if (std::sscanf(hex.c_str() + 2 * i, "%2x", &v) != 1 || !std::isxdigit(hex[2 * i]) ||
        !std::isxdigit(hex[2 * i + 1]))
      throw std::invalid_argument("not a class identifier: " + text);
    raw[i] = static_cast<uint8_t>(v);
  }
  Clsid id;
  // Data1, Data2 and Data3 are little-endian on disk; Data4 is a plain byte array.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) id.bytes[i] = raw[order[i]];
  return id;
}

std::string Clsid::ToString() const {
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string s = "{";
  char buf[3];
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    std::snprintf(buf, sizeof buf, "%02X", bytes[order[i]]);
    s += buf;
  }
  return s + "}";
}

bool Clsid::IsNull() const {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

namespace cfb {
namespace {

constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kHeaderDifat = 109;  // FAT sector numbers held in the header
constexpr uint32_t kMiniSector = 64;
constexpr uint32_t kCutoff = 4096;
constexpr uint32_t kEntrySize = 128;

// Header field offsets.
constexpr size_t kOffMinor = 0x18, kOffMajor = 0x1A, kOffByteOrder = 0x1C, kOffSectorShift = 0x1E,
                 kOffMiniShift = 0x20, kOffDirSectors = 0x28, kOffFatSectors = 0x2C,
                 kOffFirstDir = 0x30, kOffCutoff = 0x38, kOffFirstMiniFat = 0x3C,
                 kOffMiniFatSectors = 0x40, kOffFirstDifat = 0x44, kOffDifatSectors = 0x48,
                 kOffDifat = 0x4C;

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x20) {
      out += "\\" + std::to_string(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace

char16_t UpperCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 0x20;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A: pairs of capital and small letter, in two runs with different parity.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c & 1) ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;  // Greek
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;                // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

int CompareNames(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = UpperCase(a[i]), y = UpperCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// ---------------------------------------------------------------- writer

void Builder::AddStream(const std::u16string& name, Bytes data) {
  if (name.empty() || name.size() > 31) throw std::invalid_argument("bad stream name length");
  for (const auto& s : streams_)
    if (CompareNames(s.name, name) == 0) throw std::invalid_argument("duplicate stream name");
  streams_.push_back({name, std::move(data)});
}

Bytes Builder::Build() const {
  constexpr uint32_t kSector = 512;
  constexpr uint32_t kPerFat = kSector / 4;

  // Mini stream: small streams, each padded to whole mini sectors.
  std::vector<uint32_t> miniStart(streams_.size(), kEndOfChain);
  std::vector<uint32_t> miniFat;
  Bytes mini;
  for (size_t i = 0; i < streams_.size(); ++i) {
    const Bytes& d = streams_[i].data;
    if (d.empty() || d.size() >= kCutoff) continue;
    const uint32_t first = static_cast<uint32_t>(miniFat.size());
    const uint32_t n = static_cast<uint32_t>(CeilDiv(d.size(), kMiniSector));
    for (uint32_t k = 0; k < n; ++k) miniFat.push_back(k + 1 < n ? first + k + 1 : kEndOfChain);
    miniStart[i] = first;
    mini.insert(mini.end(), d.begin(), d.end());
    mini.resize(static_cast<size_t>(first + n) * kMiniSector, 0);
  }

  const uint32_t dirSectors = static_cast<uint32_t>(CeilDiv(streams_.size() + 1, 4));
  const uint32_t miniFatSectors = static_cast<uint32_t>(CeilDiv(miniFat.size(), kPerFat));
  const uint32_t miniStreamSectors = static_cast<uint32_t>(CeilDiv(mini.size(), kSector));
  uint32_t bigSectors = 0;
  for (const auto& s : streams_)
    if (s.data.size() >= kCutoff)
      bigSectors += static_cast<uint32_t>(CeilDiv(s.data.size(), kSector));
  const uint32_t content = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;

  // The FAT covers itself and the DIFAT sectors: grow both until they fit.
  uint32_t fatSectors = 1, difatSectors = 0;
  for (;;) {
    const uint32_t total = fatSectors + difatSectors + content;
    const uint32_t needFat = static_cast<uint32_t>(CeilDiv(total, kPerFat));
    const uint32_t needDifat =
        needFat > kHeaderDifat ? static_cast<uint32_t>(CeilDiv(needFat - kHeaderDifat, kPerFat - 1))
                               : 0;
    if (needFat == fatSectors && needDifat == difatSectors) break;
    fatSectors = std::max(fatSectors, needFat);
    difatSectors = std::max(difatSectors, needDifat);
  }
  const uint32_t total = fatSectors + difatSectors + content;

  std::vector<uint32_t> fat(static_cast<size_t>(fatSectors) * kPerFat, kFreeSect);
  uint32_t next = 0;
  auto allocate = [&](uint32_t count, uint32_t mark) {
    const uint32_t first = next;
    for (uint32_t k = 0; k < count; ++k)
      fat[next + k] = mark != 0 ? mark : (k + 1 < count ? next + k + 1 : kEndOfChain);
    next += count;
    return count ? first : kEndOfChain;
  };
  const uint32_t firstFat = allocate(fatSectors, kFatSect);
  const uint32_t firstDifat = allocate(difatSectors, kDifSect);
  const uint32_t firstDir = allocate(dirSectors, 0);
  const uint32_t firstMiniFat = allocate(miniFatSectors, 0);
  const uint32_t firstMini = allocate(miniStreamSectors, 0);
  std::vector<uint32_t> bigStart(streams_.size(), kEndOfChain);
  for (size_t i = 0; i < streams_.size(); ++i)
    if (streams_[i].data.size() >= kCutoff)
      bigStart[i] = allocate(static_cast<uint32_t>(CeilDiv(streams_[i].data.size(), kSector)), 0);
  if (next != total) throw std::logic_error("compound file layout");

  // Directory tree of the root's children: balanced, the deepest level red.
  std::vector<uint32_t> order(streams_.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return CompareNames(streams_[a].name, streams_[b].name) < 0;
  });
  struct Node {
    uint32_t left = kNoStream, right = kNoStream;
    int depth = 0;
  };
  std::vector<Node> node(streams_.size());
  int maxDepth = 0;
  std::function<uint32_t(int, int, int)> build = [&](int lo, int hi, int depth) -> uint32_t {
    if (lo >= hi) return kNoStream;
    const int mid = lo + (hi - lo) / 2;
    const uint32_t id = order[mid];
    node[id].depth = depth;
    maxDepth = std::max(maxDepth, depth);
    node[id].left = build(lo, mid, depth + 1);
    node[id].right = build(mid + 1, hi, depth + 1);
    return id;
  };
  const uint32_t treeRoot = build(0, static_cast<int>(order.size()), 0);

  Bytes out(static_cast<size_t>(total + 1) * kSector, 0);
  auto sectorAt = [&](uint32_t s) { return static_cast<size_t>(s + 1) * kSector; };
  auto put16 = [&](size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) { Put32(out, at, v); };

  // Header.
  std::copy(std::begin(kSignature), std::end(kSignature), out.begin());
  put16(kOffMinor, 0x003E);
  put16(kOffMajor, 3);
  put16(kOffByteOrder, 0xFFFE);
  put16(kOffSectorShift, 9);
  put16(kOffMiniShift, 6);
  put32(kOffDirSectors, 0);
  put32(kOffFatSectors, fatSectors);
  put32(kOffFirstDir, firstDir);
  put32(kOffCutoff, kCutoff);
  put32(kOffFirstMiniFat, miniFatSectors ? firstMiniFat : kEndOfChain);
  put32(kOffMiniFatSectors, miniFatSectors);
  put32(kOffFirstDifat, difatSectors ? firstDifat : kEndOfChain);
  put32(kOffDifatSectors, difatSectors);
  for (uint32_t i = 0; i < kHeaderDifat; ++i)
    put32(kOffDifat + 4 * i, i < fatSectors ? firstFat + i : kFreeSect);
  for (uint32_t d = 0; d < difatSectors; ++d) {
    const size_t at = sectorAt(firstDifat + d);
    for (uint32_t k = 0; k < kPerFat - 1; ++k) {
      const uint32_t f = kHeaderDifat + d * (kPerFat - 1) + k;
      put32(at + 4 * k, f < fatSectors ? firstFat + f : kFreeSect);
    }
    put32(at + 4 * (kPerFat - 1), d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
  }
  for (size_t i = 0; i < fat.size(); ++i) put32(sectorAt(firstFat) + 4 * i, fat[i]);

  // Directory.
  auto putEntry = [&](uint32_t index, const std::u16string& name, EntryType type, bool black,
                      uint32_t left, uint32_t right, uint32_t child, const Clsid* clsid,
                      uint32_t start, uint32_t size) {
    const size_t at = sectorAt(firstDir) + static_cast<size_t>(index) * kEntrySize;
    for (size_t k = 0; k < name.size(); ++k) put16(at + 2 * k, name[k]);
    put16(at + 0x40, static_cast<uint16_t>((name.size() + 1) * 2));
    out[at + 0x42] = static_cast<uint8_t>(type);
    out[at + 0x43] = black ? 1 : 0;
    put32(at + 0x44, left);
    put32(at + 0x48, right);
    put32(at + 0x4C, child);
    if (clsid) std::copy(clsid->bytes.begin(), clsid->bytes.end(), out.begin() + at + 0x50);
    put32(at + 0x74, start);
    put32(at + 0x78, size);
  };
  putEntry(0, u"Root Entry", EntryType::Root, true, kNoStream, kNoStream,
           treeRoot == kNoStream ? kNoStream : treeRoot + 1, &rootClsid_,
           miniStreamSectors ? firstMini : kEndOfChain, static_cast<uint32_t>(mini.size()));
  for (uint32_t i = 0; i < streams_.size(); ++i) {
    const auto& s = streams_[i];
    const bool red = maxDepth > 0 && node[i].depth == maxDepth;
    auto link = [](uint32_t v) { return v == kNoStream ? kNoStream : v + 1; };
    putEntry(i + 1, s.name, EntryType::Stream, !red, link(node[i].left), link(node[i].right),
             kNoStream, nullptr, s.data.size() >= kCutoff ? bigStart[i] : miniStart[i],
             static_cast<uint32_t>(s.data.size()));
  }
  for (uint32_t i = static_cast<uint32_t>(streams_.size()) + 1; i < dirSectors * 4; ++i) {
    const size_t at = sectorAt(firstDir) + static_cast<size_t>(i) * kEntrySize;
    put32(at + 0x44, kNoStream);
    put32(at + 0x48, kNoStream);
    put32(at + 0x4C, kNoStream);
  }

  // Mini FAT, mini stream, big streams.
  for (uint32_t k = 0; k < miniFatSectors * kPerFat; ++k)
    put32(sectorAt(firstMiniFat) + 4 * k, k < miniFat.size() ? miniFat[k] : kFreeSect);
  if (!mini.empty()) std::copy(mini.begin(), mini.end(), out.begin() + sectorAt(firstMini));
  for (size_t i = 0; i < streams_.size(); ++i)
    if (bigStart[i] != kEndOfChain)
      std::copy(streams_[i].data.begin(), streams_[i].data.end(),
                out.begin() + sectorAt(bigStart[i]));
  return out;
}

// ---------------------------------------------------------------- reader

File::File(ByteView data) : data_(data) {
  Reader h(data, "compound file header");
  if (data.size() < 512) h.Fail("file shorter than its header");
  ByteView sig = h.Take(8);
  if (!std::equal(sig.begin(), sig.end(), std::begin(kSignature))) h.Fail("bad signature");
  h.Skip(16);  // header class id, unused
  h.U16();     // minor version, informative
  major_ = h.U16();
  if (h.U16() != 0xFFFE) h.Fail("bad byte order mark");
  const uint16_t shift = h.U16();
  if (major_ == 3) {
    if (shift != 9) h.Fail("version 3 with a sector shift other than 9");
  } else if (major_ == 4) {
    if (shift != 12) h.Fail("version 4 with a sector shift other than 12");
  } else {
    h.Fail("unknown major version " + std::to_string(major_));
  }
  sectorSize_ = 1u << shift;
  if (h.U16() != 6) h.Fail("mini sector shift other than 6");
  h.Skip(6);
  const uint32_t dirSectorCount = h.U32();
  if (major_ == 3 && dirSectorCount != 0) h.Fail("version 3 with a directory sector count");
  const uint32_t fatCount = h.U32();
  const uint32_t firstDir = h.U32();
  h.U32();  // transaction signature
  miniCutoff_ = h.U32();
  if (miniCutoff_ != kCutoff) h.Fail("mini stream cutoff other than 4096");
  const uint32_t firstMiniFat = h.U32();
  const uint32_t miniFatCount = h.U32();
  const uint32_t firstDifat = h.U32();
  const uint32_t difatCount = h.U32();

  if (data.size() < sectorSize_) h.Fail("file shorter than its header sector");
  sectorCount_ = static_cast<uint32_t>(
      std::min<uint64_t>((data.size() - sectorSize_) / sectorSize_, kMaxRegSect));
  if (fatCount == 0) h.Fail("no FAT sectors");
  if (fatCount > sectorCount_) h.Fail("more FAT sectors than the file holds");
  if (difatCount > sectorCount_) h.Fail("more DIFAT sectors than the file holds");

  // FAT sector numbers: the header's, then the DIFAT chain's.
  std::vector<uint32_t> fatSectors;
  for (uint32_t i = 0; i < kHeaderDifat; ++i) {
    const uint32_t s = h.U32();
    if (i < fatCount) {
      fatSectors.push_back(s);
    } else if (s != kFreeSect) {
      h.Fail("DIFAT entry beyond the FAT sector count");
    }
  }
  const uint32_t perSector = sectorSize_ / 4;
  std::vector<uint32_t> difatSectors;
  {
    std::vector<bool> seen(sectorCount_, false);
    uint32_t s = firstDifat;
    for (uint32_t d = 0; d < difatCount; ++d) {
      if (s >= sectorCount_)
        throw FormatError("compound file: DIFAT sector " + std::to_string(s) + " out of range");
      if (seen[s]) throw FormatError("compound file: DIFAT chain has a cycle");
      seen[s] = true;
      difatSectors.push_back(s);
      Reader r(Sector(s), "DIFAT sector");
      for (uint32_t k = 0; k + 1 < perSector; ++k) {
        const uint32_t f = r.U32();
        if (fatSectors.size() < fatCount) {
          fatSectors.push_back(f);
        } else if (f != kFreeSect) {
          r.Fail("DIFAT entry beyond the FAT sector count");
        }
      }
      s = r.U32();
    }
    if (difatCount == 0 && firstDifat != kEndOfChain && firstDifat != kFreeSect)
      throw FormatError("compound file: DIFAT start without DIFAT sectors");
    if (difatCount > 0 && s != kEndOfChain && s != kFreeSect)
      throw FormatError("compound file: DIFAT chain longer than its count");
  }
  if (fatSectors.size() != fatCount)
    throw FormatError("compound file: DIFAT holds fewer FAT sectors than the header says");

  {
    std::vector<bool> seen(sectorCount_, false);
    for (uint32_t s : fatSectors) {
      if (s >= sectorCount_)
        throw FormatError("compound file: FAT sector " + std::to_string(s) + " out of range");
      if (seen[s]) throw FormatError("compound file: FAT sector listed twice");
      seen[s] = true;
      Reader r(Sector(s), "FAT sector");
      for (uint32_t k = 0; k < perSector; ++k) fat_.push_back(r.U32());
    }
  }
  for (uint32_t s : fatSectors)
    if (fat_[s] != kFatSect)
      throw FormatError("compound file: FAT sector not marked as such in the FAT");
  for (uint32_t s : difatSectors)
    if (s >= fat_.size() || fat_[s] != kDifSect)
      throw FormatError("compound file: DIFAT sector not marked as such in the FAT");

  // Directory.
  const std::vector<uint32_t> dirChain = Chain(fat_, firstDir, kAnyLength, "directory");
  if (dirChain.empty()) throw FormatError("compound file: empty directory");
  for (uint32_t s : dirChain) {
    ByteView sector = Sector(s);
    for (uint32_t off = 0; off + kEntrySize <= sectorSize_; off += kEntrySize) {
      Reader r(sector.subspan(off, kEntrySize),
               "directory entry " + std::to_string(entries_.size()));
      Entry e;
      ByteView rawName = r.Take(64);
      const uint16_t nameBytes = r.U16();
      const uint8_t type = r.U8();
      const uint8_t color = r.U8();
      e.left = r.U32();
      e.right = r.U32();
      e.child = r.U32();
      std::copy_n(r.Take(16).begin(), 16, e.clsid.bytes.begin());
      r.Skip(4 + 8 + 8);  // state bits, times
      e.start = r.U32();
      e.size = r.U64();
      if (type == 0) {
        entries_.push_back(Entry{});
        continue;
      }
      if (type != 1 && type != 2 && type != 5) r.Fail("unknown entry type " + std::to_string(type));
      if (color > 1) r.Fail("bad colour");
      if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2) r.Fail("bad name length");
      for (uint16_t k = 0; k + 2 < nameBytes; k += 2) {
        const char16_t c = static_cast<char16_t>(rawName[k] | rawName[k + 1] << 8);
        if (c == 0) r.Fail("NUL inside a name");
        e.name += c;
      }
      if (rawName[nameBytes - 2] != 0 || rawName[nameBytes - 1] != 0)
        r.Fail("name without its NUL");
      e.type = static_cast<EntryType>(type);
      e.black = color == 1;
      if (major_ == 3) e.size &= 0xFFFFFFFF;  // the high half is not kept by version 3 writers
      entries_.push_back(e);
    }
  }
  if (entries_[0].type != EntryType::Root)
    throw FormatError("compound file: first directory entry is not the root");
  for (size_t i = 1; i < entries_.size(); ++i)
    if (entries_[i].type == EntryType::Root) throw FormatError("compound file: second root entry");

  // Every entry reached at most once; siblings in name order.
  std::vector<bool> seen(entries_.size(), false);
  seen[0] = true;
  CheckTree(0, seen);

  // Mini stream and mini FAT.
  const Entry& root = entries_[0];
  if (root.size % kMiniSector)
    throw FormatError("compound file: mini stream size not a whole number of mini sectors");
  miniStream_ = root.size ? ReadRegular(root.start, root.size, "mini stream") : Bytes{};
  if (miniFatCount) {
    const std::vector<uint32_t> chain = Chain(fat_, firstMiniFat, miniFatCount, "mini FAT");
    for (uint32_t s : chain) {
      Reader r(Sector(s), "mini FAT sector");
      for (uint32_t k = 0; k < perSector; ++k) miniFat_.push_back(r.U32());
    }
  } else if (firstMiniFat != kEndOfChain && firstMiniFat != kFreeSect) {
    throw FormatError("compound file: mini FAT start without mini FAT sectors");
  }

  // Every stream's chain, checked now so that reads cannot fail later.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.type != EntryType::Stream) continue;
    const std::string what = "stream \"" + Narrow(e.name) + "\"";
    if (e.size < miniCutoff_) {
      ReadMini(e.start, e.size, what);
    } else {
      ReadRegular(e.start, e.size, what);
    }
  }
}

ByteView File::Sector(uint32_t index) const {
  if (index >= sectorCount_)
    throw FormatError("compound file: sector " + std::to_string(index) +
                      " lies past the end of the file");
  return data_.subspan(static_cast<size_t>(index + 1) * sectorSize_, sectorSize_);
}

std::vector<uint32_t> File::Chain(const std::vector<uint32_t>& table, uint32_t start,
                                  uint64_t length, const std::string& what) const {
  const bool regular = &table == &fat_;
  const uint64_t bound = regular ? sectorCount_ : table.size();
  std::vector<uint32_t> chain;
  std::vector<bool> seen(bound, false);
  uint32_t cur = start;
  while (cur != kEndOfChain) {
    if (cur > kMaxRegSect)
      throw FormatError("compound file: " + what + " chain holds a reserved sector number");
    if (cur >= bound || cur >= table.size())
      throw FormatError("compound file: " + what + " chain leaves the file at sector " +
                        std::to_string(cur));
    if (seen[cur]) throw FormatError("compound file: " + what + " chain has a cycle");
    if (chain.size() >= length)
      throw FormatError("compound file: " + what + " chain longer than its size");
    seen[cur] = true;
    chain.push_back(cur);
    cur = table[cur];
  }
  if (length != kAnyLength && chain.size() < length)
    throw FormatError("compound file: " + what + " chain shorter than its size");
  return chain;
}

Bytes File::ReadRegular(uint32_t start, uint64_t size, const std::string& what) const {
  if (size == 0) return {};  // the start of an empty stream means nothing
  if (size > static_cast<uint64_t>(sectorCount_) * sectorSize_)
    throw FormatError("compound file: " + what + " larger than the file");
  const std::vector<uint32_t> chain = Chain(fat_, start, CeilDiv(size, sectorSize_), what);
  Bytes out;
  out.reserve(size);
  for (uint32_t s : chain) {
    ByteView sec = Sector(s);
    const size_t n = std::min<uint64_t>(sectorSize_, size - out.size());
    out.insert(out.end(), sec.begin(), sec.begin() + n);
  }
  return out;
}

Bytes File::ReadMini(uint32_t start, uint64_t size, const std::string& what) const {
  if (size == 0) return {};
  const std::vector<uint32_t> chain = Chain(miniFat_, start, CeilDiv(size, kMiniSector), what);
  Bytes out;
  out.reserve(size);
  for (uint32_t s : chain) {
    const size_t at = static_cast<size_t>(s) * kMiniSector;
    if (at + kMiniSector > miniStream_.size())
      throw FormatError("compound file: " + what + " lies past the end of the mini stream");
    const size_t n = std::min<uint64_t>(kMiniSector, size - out.size());
    out.insert(out.end(), miniStream_.begin() + at, miniStream_.begin() + at + n);
  }
  return out;
}

void File::CheckTree(uint32_t storage, std::vector<bool>& seen) {
  // In-order walk of each storage's sibling tree, without recursion: a crafted file may hold
  // a degenerate tree as deep as its directory is long.
  std::vector<uint32_t> storages{storage};
  while (!storages.empty()) {
    const uint32_t parent = storages.back();
    storages.pop_back();
    std::vector<uint32_t> stack;
    const Entry* prev = nullptr;
    uint32_t cur = entries_[parent].child;
    auto visit = [&](uint32_t id) {
      if (id >= entries_.size())
        throw FormatError("compound file: directory link " + std::to_string(id) + " out of range");
      if (entries_[id].type == EntryType::Unused)
        throw FormatError("compound file: directory link to an unused entry");
      if (seen[id])
        throw FormatError("compound file: directory entry " + std::to_string(id) +
                          " reached twice");
      seen[id] = true;
    };
    if (cur != kNoStream) visit(cur);
    while (cur != kNoStream || !stack.empty()) {
      while (cur != kNoStream) {
        stack.push_back(cur);
        cur = entries_[cur].left;
        if (cur != kNoStream) visit(cur);
      }
      const uint32_t id = stack.back();
      stack.pop_back();
      const Entry& e = entries_[id];
      if (prev && CompareNames(prev->name, e.name) >= 0)
        throw FormatError("compound file: directory entries \"" + Narrow(prev->name) + "\" and \"" +
                          Narrow(e.name) + "\" out of order");
      prev = &e;
      if (parent == 0) rootChildren_.push_back(id);
      if (e.type == EntryType::Storage) {
        storages.push_back(id);
      } else if (e.child != kNoStream) {
        throw FormatError("compound file: stream \"" + Narrow(e.name) + "\" has children");
      }
      cur = e.right;
      if (cur != kNoStream) visit(cur);
    }
  }
}

std::vector<std::u16string> File::RootStreams() const {
  std::vector<std::u16string> names;
  for (uint32_t id : rootChildren_)
    if (entries_[id].type == EntryType::Stream) names.push_back(entries_[id].name);
  return names;
}

uint32_t File::Find(const std::u16string& name) const {
  for (uint32_t id : rootChildren_)
    if (entries_[id].type == EntryType::Stream && CompareNames(entries_[id].name, name) == 0)
      return id;
  return kNoStream;
}

Bytes File::ReadStream(const std::u16string& name) const {
  const uint32_t id = Find(name);
  if (id == kNoStream) throw FormatError("compound file: no stream \"" + Narrow(name) + "\"");
  const Entry& e = entries_[id];
  const std::string what = "stream \"" + Narrow(name) + "\"";
  return e.size < miniCutoff_ ? ReadMini(e.start, e.size, what)
                              : ReadRegular(e.start, e.size, what);
}

}  // namespace cfb
}  // namespace ole
