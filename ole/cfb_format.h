// The numbers of the compound file format, shared by its writer, its reader and the tests:
// special sector numbers, the header's fields and the directory entry's fields, each field an
// offset from the start of its structure and stored little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ole::cfb {

// Sector numbers with a meaning of their own, in the FAT and wherever a chain starts.
inline constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;  // the highest number of a real sector
inline constexpr uint32_t kDifSect = 0xFFFFFFFC;     // FAT mark of a DIFAT sector
inline constexpr uint32_t kFatSect = 0xFFFFFFFD;     // FAT mark of a FAT sector
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;  // after the last sector of a chain
inline constexpr uint32_t kFreeSect = 0xFFFFFFFF;    // an unused sector

// Sizes.
inline constexpr uint32_t kHeaderSize = 512;   // the header, in the file's first sector
inline constexpr uint32_t kSectorSize3 = 512;  // sectors of version 3 files (shift 9)
inline constexpr uint32_t kHeaderDifat = 109;  // FAT sector numbers held in the header
inline constexpr uint32_t kMiniSector = 64;    // bytes of a mini sector (shift 6)
inline constexpr uint32_t kCutoff = 4096;      // streams below this size are in the mini stream
inline constexpr uint32_t kEntrySize = 128;    // bytes of a directory entry
inline constexpr uint32_t kMaxNameBytes = 64;  // a name in UTF-16 with its NUL, at most

// Header fields.
inline constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
inline constexpr size_t kOffSignature = 0x00;       // 8 bytes: kSignature
inline constexpr size_t kOffHeaderClsid = 0x08;     // 16 bytes: unused, zero
inline constexpr size_t kOffMinor = 0x18;           // u16 minor version: kMinorVersion
inline constexpr size_t kOffMajor = 0x1A;           // u16 major version: 3 or 4
inline constexpr size_t kOffByteOrder = 0x1C;       // u16 kByteOrderMark
inline constexpr size_t kOffSectorShift = 0x1E;     // u16 log2 of the sector size: 9 or 12
inline constexpr size_t kOffMiniShift = 0x20;       // u16 log2 of the mini sector size: 6
inline constexpr size_t kOffDirSectors = 0x28;      // u32 directory sectors (0 in version 3)
inline constexpr size_t kOffFatSectors = 0x2C;      // u32 FAT sectors
inline constexpr size_t kOffFirstDir = 0x30;        // u32 first directory sector
inline constexpr size_t kOffTransaction = 0x34;     // u32 transaction signature, unused
inline constexpr size_t kOffCutoff = 0x38;          // u32 mini stream cutoff: kCutoff
inline constexpr size_t kOffFirstMiniFat = 0x3C;    // u32 first mini FAT sector
inline constexpr size_t kOffMiniFatSectors = 0x40;  // u32 mini FAT sectors
inline constexpr size_t kOffFirstDifat = 0x44;      // u32 first DIFAT sector
inline constexpr size_t kOffDifatSectors = 0x48;    // u32 DIFAT sectors
inline constexpr size_t kOffDifat = 0x4C;           // kHeaderDifat u32: the first FAT sectors

inline constexpr uint16_t kMinorVersion = 0x003E;
inline constexpr uint16_t kByteOrderMark = 0xFFFE;  // little-endian
inline constexpr uint16_t kSectorShift3 = 9, kSectorShift4 = 12, kMiniSectorShift = 6;

// Directory entry fields.
inline constexpr size_t kEntName = 0x00;       // kMaxNameBytes: the name in UTF-16, its NUL
inline constexpr size_t kEntNameBytes = 0x40;  // u16 bytes of the name, its NUL included
inline constexpr size_t kEntType = 0x42;       // u8 EntryType
inline constexpr size_t kEntColour = 0x43;     // u8 0 red, 1 black
inline constexpr size_t kEntLeft = 0x44;       // u32 left sibling, kNoStream for none
inline constexpr size_t kEntRight = 0x48;      // u32 right sibling, kNoStream for none
inline constexpr size_t kEntChild = 0x4C;      // u32 root of the children's tree, or kNoStream
inline constexpr size_t kEntClsid = 0x50;      // 16 bytes: the storage's class
inline constexpr size_t kEntStateBits = 0x60;  // u32, unused
inline constexpr size_t kEntTimes = 0x64;      // two u64 FILETIMEs: created, modified
inline constexpr size_t kEntStart = 0x74;      // u32 first sector (mini sector below kCutoff)
inline constexpr size_t kEntSize = 0x78;       // u64 stream size (high half 0 in version 3)

enum class EntryType : uint8_t { Unused = 0, Storage = 1, Stream = 2, Root = 5 };

// An entry number that names no entry.
inline constexpr uint32_t kNoStream = 0xFFFFFFFF;

}  // namespace ole::cfb
