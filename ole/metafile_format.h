// The numbers of the Windows metafile (the picture in an OLE presentation stream), shared by
// its writer, its reader and the tests: the header's fields, a record's fields, the record
// functions used and their parameters' values. Fields are offsets from the start of their
// structure, stored little-endian; sizes are in 16-bit words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ole::metafile {

// Header: 9 words.
inline constexpr size_t kTypeAt = 0;         // u16 kMemory
inline constexpr size_t kHeaderWordsAt = 2;  // u16 kHeaderWords
inline constexpr size_t kVersionAt = 4;      // u16 kVersion
inline constexpr size_t kSizeAt = 6;         // u32 words of the whole metafile
inline constexpr size_t kObjectsAt = 10;     // u16 the most objects alive at a time
inline constexpr size_t kMaxRecordAt = 12;   // u32 words of the largest record
inline constexpr size_t kHeaderSize = 18;    // bytes; then u16 0 parameters (within the 9 words)
inline constexpr uint16_t kMemory = 1;
inline constexpr uint16_t kHeaderWords = 9;
inline constexpr uint16_t kVersion = 0x0300;

// A record: u32 its size in words, u16 its function, then the parameters.
inline constexpr size_t kRecordSizeAt = 0;
inline constexpr size_t kRecordFunctionAt = 4;
inline constexpr size_t kRecordParamsAt = 6;
inline constexpr uint32_t kRecordHeaderWords = 3;

// Record functions.
inline constexpr uint16_t kEof = 0x0000;
inline constexpr uint16_t kSaveDC = 0x001E;
inline constexpr uint16_t kSetBkMode = 0x0102;
inline constexpr uint16_t kSetMapMode = 0x0103;
inline constexpr uint16_t kRestoreDC = 0x0127;
inline constexpr uint16_t kSelectObject = 0x012D;
inline constexpr uint16_t kDeleteObject = 0x01F0;
inline constexpr uint16_t kSetTextColor = 0x0209;
inline constexpr uint16_t kSetWindowOrg = 0x020B;
inline constexpr uint16_t kSetWindowExt = 0x020C;
inline constexpr uint16_t kCreateFontIndirect = 0x02FB;
inline constexpr uint16_t kTextOut = 0x0521;
inline constexpr uint16_t kExtTextOut = 0x0A32;

// Parameter values.
inline constexpr uint16_t kMapAnisotropic = 8;   // SetMapMode: MM_ANISOTROPIC
inline constexpr uint16_t kBkTransparent = 1;    // SetBkMode: TRANSPARENT
inline constexpr uint16_t kEtoOpaque = 0x0002;   // ExtTextOut options: a rectangle follows
inline constexpr uint16_t kEtoClipped = 0x0004;  // ExtTextOut options: a rectangle follows
inline constexpr size_t kFontFaceAt = 18;        // CreateFontIndirect: the face name in the LOGFONT
inline constexpr size_t kFontFaceSize = 32;      // bytes of the face name, its NUL included

}  // namespace ole::metafile
