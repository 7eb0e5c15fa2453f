// The numbers of the OLE package object, shared by its writer, its reader and the tests: the
// names of the streams in its storage and the fixed fields of "\1Ole", "\1CompObj",
// "\2OlePres000" and "\1Ole10Native", each an offset from the start of its stream and stored
// little-endian. (The metafile inside "\2OlePres000" has its own header, ole/metafile_format.h.)
#pragma once

#include <cstddef>
#include <cstdint>

namespace ole::package {

// Streams of the package object's storage.
inline constexpr char16_t kOleStream[] = u"\x01Ole";
inline constexpr char16_t kCompObjStream[] =
    u"\x01"
    u"CompObj";
inline constexpr char16_t kPresentationStream[] = u"\x02OlePres000";
inline constexpr char16_t kNativeStream[] = u"\x01Ole10Native";

// "\1Ole": 20 bytes.
inline constexpr size_t kOleVersionAt = 0;  // u32 kOleVersion
inline constexpr size_t kOleFlagsAt = 4;    // u32, bit kOleLinked set for a link
inline constexpr uint32_t kOleVersion = 0x02000001;
inline constexpr uint32_t kOleLinked = 1;

// "\1CompObj": a fixed head, then length-prefixed strings (the length counts the NUL).
inline constexpr size_t kCompObjReservedAt = 0;   // u32 kCompObjReserved1
inline constexpr size_t kCompObjVersionAt = 4;    // u32 kCompObjVersion
inline constexpr size_t kCompObjMarkerAt = 8;     // u32 kClipboardStandard
inline constexpr size_t kCompObjClsidAt = 12;     // 16 bytes: the object's class
inline constexpr size_t kCompObjUserTypeAt = 28;  // u32 length, then the user type
inline constexpr uint32_t kCompObjReserved1 = 0xFFFE0001;
inline constexpr uint32_t kCompObjVersion = 0x00000A03;
inline constexpr uint32_t kUnicodeMarker = 0x71B239F4;  // the Unicode forms of the strings follow
inline constexpr uint32_t kMaxUserType = 0x10000;       // longest user type, its NUL included
inline constexpr uint32_t kMaxClipboardName = 0x190;    // longest clipboard format name
inline constexpr uint32_t kMaxProgId = 0x28;            // longest programmatic identifier

// A clipboard format field: one of these markers and a standard format number, 0 for none,
// or the length of a format name.
inline constexpr uint32_t kClipboardStandard = 0xFFFFFFFF;
inline constexpr uint32_t kClipboardStandardMac = 0xFFFFFFFE;

// "\2OlePres000" with no target device: a 40-byte head, then the picture.
inline constexpr size_t kPresMarkerAt = 0;      // u32 kClipboardStandard
inline constexpr size_t kPresFormatAt = 4;      // u32 clipboard format: kCfMetafilePict
inline constexpr size_t kPresTargetAt = 8;      // u32 size of the target device: kNoTargetDevice
inline constexpr size_t kPresAspectAt = 12;     // u32 aspect: kAspectContent
inline constexpr size_t kPresLindexAt = 16;     // u32 kLindexAll
inline constexpr size_t kPresAdvfAt = 20;       // u32 advise flags: kAdvfPrimeFirst
inline constexpr size_t kPresReservedAt = 24;   // u32 0
inline constexpr size_t kPresWidthAt = 28;      // u32 width in 0.01 mm
inline constexpr size_t kPresHeightAt = 32;     // u32 height in 0.01 mm
inline constexpr size_t kPresSizeAt = 36;       // u32 bytes of the picture
inline constexpr size_t kPresDataAt = 40;       // the picture
inline constexpr uint32_t kCfMetafilePict = 3;  // CF_METAFILEPICT
inline constexpr uint32_t kAspectContent = 1;   // DVASPECT_CONTENT
inline constexpr uint32_t kNoTargetDevice = 4;  // the size field alone
inline constexpr uint32_t kLindexAll = 0xFFFFFFFF;
inline constexpr uint32_t kAdvfPrimeFirst = 2;  // ADVF_PRIMEFIRST

// "\1Ole10Native": u32 size of the rest, u16 kPackageFlag, label and source path (NUL ended),
// u32 kEmbeddedFile, u32 length and the temporary path, u32 size and the file, u16 0.
inline constexpr size_t kNativeSizeAt = 0;
inline constexpr size_t kNativeFlagAt = 4;
inline constexpr size_t kNativeLabelAt = 6;
inline constexpr uint16_t kPackageFlag = 2;
inline constexpr uint32_t kEmbeddedFile = 0x00030000;  // the file itself follows
inline constexpr uint32_t kLinkedFile = 0x00010000;    // only a path follows
inline constexpr size_t kMaxPath = 260;                // longest label or path, its NUL included

}  // namespace ole::package
