// Compound files (structured storage, version 3 with 512-byte sectors; version 4 is read too):
// a writer for a root storage that holds streams, and a reader that checks the whole file
// before it hands out a byte: header fields, the sector allocation chains (no cycles, none
// longer or shorter than its stream) and the directory's trees (every entry reached once,
// siblings in name order).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace ole {

using namespace bytes;  // Bytes, ByteView, Reader, Writer, FormatError, Put32

// A class identifier as stored on disk (the first three fields little-endian).
struct Clsid {
  std::array<uint8_t, 16> bytes{};

  // From the registry form "{0003000C-0000-0000-C000-000000000046}"; throws
  // std::invalid_argument for anything else.
  static Clsid Parse(const std::string& text);
  // The registry form, upper-case hex digits.
  std::string ToString() const;
  bool IsNull() const;
  friend bool operator==(const Clsid&, const Clsid&) = default;
};

// The class of OLE packages.
inline const Clsid& PackageClsid() {
  static const Clsid id = Clsid::Parse("{0003000C-0000-0000-C000-000000000046}");
  return id;
}

namespace cfb {

// Sibling order of directory entries: shorter names first, then the upper-cased UTF-16 code
// units compared one by one. Returns <0, 0 or >0.
int CompareNames(const std::u16string& a, const std::u16string& b);

// Upper-case form of one UTF-16 code unit, as used for the name order (Latin, Greek and
// Cyrillic letters; others are left as they are).
char16_t UpperCase(char16_t c);

// Writes a version 3 compound file whose root storage holds the streams added. Streams
// below 4096 bytes go to the mini stream, as the format requires.
class Builder {
 public:
  void SetRootClsid(const Clsid& clsid) { rootClsid_ = clsid; }
  // Adds a stream to the root storage. Names are at most 31 code units and unique (compared
  // as the format compares them); throws std::invalid_argument otherwise.
  void AddStream(const std::u16string& name, Bytes data);
  // The file's bytes; the size is a whole number of sectors.
  Bytes Build() const;

 private:
  struct Stream {
    std::u16string name;
    Bytes data;
  };
  Clsid rootClsid_;
  std::vector<Stream> streams_;
};

enum class EntryType : uint8_t { Unused = 0, Storage = 1, Stream = 2, Root = 5 };

constexpr uint32_t kNoStream = 0xFFFFFFFF;

struct Entry {
  std::u16string name;
  EntryType type = EntryType::Unused;
  bool black = true;
  uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  Clsid clsid;
  uint32_t start = 0;
  uint64_t size = 0;
};

// A compound file read from bytes. The constructor checks the file and throws FormatError
// with the first fault it finds.
class File {
 public:
  explicit File(ByteView data);

  int MajorVersion() const { return major_; }
  const Clsid& RootClsid() const { return entries_[0].clsid; }
  // The directory in file order; entry 0 is the root.
  const std::vector<Entry>& Entries() const { return entries_; }
  // Names of the streams directly in the root storage, in sibling order.
  std::vector<std::u16string> RootStreams() const;
  bool HasStream(const std::u16string& name) const { return Find(name) != kNoStream; }
  // A stream of the root storage; throws FormatError when there is none of that name.
  Bytes ReadStream(const std::u16string& name) const;

 private:
  uint32_t Find(const std::u16string& name) const;
  // A chain of any length (the directory's, whose size no header field gives).
  static constexpr uint64_t kAnyLength = UINT64_MAX;
  // The sectors of the chain from `start` in `table`; throws FormatError on a reserved
  // number, a sector past the end, a cycle, or a chain of other than `length` sectors.
  std::vector<uint32_t> Chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t length,
                              const std::string& what) const;
  ByteView Sector(uint32_t index) const;
  Bytes ReadRegular(uint32_t start, uint64_t size, const std::string& what) const;
  Bytes ReadMini(uint32_t start, uint64_t size, const std::string& what) const;
  void CheckTree(uint32_t storage, std::vector<bool>& seen);

  ByteView data_;
  int major_ = 3;
  uint32_t sectorSize_ = 512;
  uint32_t sectorCount_ = 0;  // whole sectors present after the header
  uint32_t miniCutoff_ = 4096;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> miniFat_;
  Bytes miniStream_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> rootChildren_;  // in sibling order
};

}  // namespace cfb
}  // namespace ole
