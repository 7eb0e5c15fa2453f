// The numbers of the WinHelp file format, shared by its writer, its reader and the tests: the
// |SYSTEM header, its record types and the window record's fields; the |TOPIC file's blocks
// and records; the paragraph settings of LinkData1 and the formatting commands between the
// strings of LinkData2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace winhelp {

// |SYSTEM: u16 magic, u16 minor version, u16 major version, u32 date, u16 flags, records.
inline constexpr uint16_t kSystemMagic = 0x036C;
inline constexpr uint16_t kMinorWinHelp4 = 33;
inline constexpr uint16_t kMinorWinHelp30 = 16;      // this or lower: WinHelp 3.0
inline constexpr uint16_t kFlagsLz77 = 4;            // |TOPIC compressed, 4 KB blocks
inline constexpr uint16_t kFlagsCompressed = 0x0C;   // either compressed form
inline constexpr uint16_t kFlagsSmallBlocks = 0x08;  // 2 KB blocks

// |SYSTEM record types (u16 type, u16 size, data).
inline constexpr uint16_t kSysTitle = 1;          // the title, NUL ended
inline constexpr uint16_t kSysCopyright = 2;      // the copyright line, NUL ended
inline constexpr uint16_t kSysContents = 3;       // u32 topic offset of the contents
inline constexpr uint16_t kSysMacro = 4;          // a start-up macro, NUL ended
inline constexpr uint16_t kSysWindow = 6;         // a window definition, kWindowRecordSize bytes
inline constexpr uint16_t kSysLcid = 9;           // the locale (u16 at 8 in the long form)
inline constexpr uint16_t kSysContentsFile = 10;  // the contents file's name, NUL ended
inline constexpr uint16_t kSysCharset = 11;       // u8 the character set

// The window record: u16 flags, type (10 bytes), name (9), caption (51), five u16
// (x, y, width, height, maximize), two colours (u32 RGB each).
inline constexpr size_t kWindowRecordSize = 90;
inline constexpr size_t kWindowTypeSize = 10, kWindowNameSize = 9, kWindowCaptionSize = 51;
inline constexpr uint16_t kWinType = 0x0001;  // each flag: the field is given
inline constexpr uint16_t kWinName = 0x0002;
inline constexpr uint16_t kWinCaption = 0x0004;
inline constexpr uint16_t kWinX = 0x0008;
inline constexpr uint16_t kWinY = 0x0010;
inline constexpr uint16_t kWinWidth = 0x0020;
inline constexpr uint16_t kWinHeight = 0x0040;
inline constexpr uint16_t kWinMaximize = 0x0080;
inline constexpr uint16_t kWinScrollColour = 0x0100;
inline constexpr uint16_t kWinNonScrollColour = 0x0200;

// |FONT descriptors of WinHelp 3.1 and 4: u8 of these attributes, u8 half points, u8
// family, u16 face number, two RGB colours.
inline constexpr uint8_t kFontBold = 0x01;
inline constexpr uint8_t kFontItalic = 0x02;
inline constexpr uint8_t kFontUnderline = 0x04;
inline constexpr uint8_t kFontStrikeOut = 0x08;
inline constexpr uint8_t kFontDoubleUnderline = 0x10;
inline constexpr uint8_t kFontSmallCaps = 0x20;

// |TOPIC blocks: a 12-byte header (last link, first link, last topic header), then records.
inline constexpr size_t kBlockSize = 4096;           // a topic block in the file
inline constexpr size_t kBlockHeader = 12;           // last link, first link, last topic header
inline constexpr size_t kExpandedBlock = 0x4000;     // decompressed size of a compressed block
inline constexpr uint32_t kPosPerBlock = 0x4000;     // topic positions advance this much a block
inline constexpr uint32_t kOffsetPerBlock = 0x8000;  // topic offsets advance this much a block
inline constexpr size_t kLinkHeader = 21;            // the fixed part of a topic link
inline constexpr size_t kTopicHeader = 28;           // the topic header's fields in LinkData1
inline constexpr size_t kMinLastBlock = 0x44;        // a viewer reads at least this much of a block
inline constexpr uint32_t kNone = 0xFFFFFFFF;        // no link, no topic

// Record types of a topic link.
inline constexpr uint8_t kRecordTopic = 0x02;  // a topic header
inline constexpr uint8_t kRecordText = 0x20;   // a paragraph (WinHelp 3.1 display text)
inline constexpr uint8_t kRecordTable = 0x23;  // a table: paragraphs by column

// LinkData1 of a paragraph: after the character count and the text size, u8 0, u8 0x80 (a
// biased zero), u16 paragraph id, u16 of these bits, then the fields the bits announce.
inline constexpr uint16_t kParaUnknown = 0x0001;  // a compressed long of unknown meaning
inline constexpr uint16_t kParaSpaceAbove = 0x0002;
inline constexpr uint16_t kParaSpaceBelow = 0x0004;
inline constexpr uint16_t kParaLineSpacing = 0x0008;
inline constexpr uint16_t kParaLeftIndent = 0x0010;
inline constexpr uint16_t kParaRightIndent = 0x0020;
inline constexpr uint16_t kParaFirstLineIndent = 0x0040;
inline constexpr uint16_t kParaBorder = 0x0100;      // 3 bytes of border settings
inline constexpr uint16_t kParaTabs = 0x0200;        // a count and the tab stops
inline constexpr uint16_t kParaRight = 0x0400;       // right aligned
inline constexpr uint16_t kParaCenter = 0x0800;      // centred
inline constexpr uint16_t kTabPosition = 0x3FFF;     // a tab stop's position bits
inline constexpr uint16_t kTabTyped = 0x4000;        // a tab type follows the stop
inline constexpr size_t kMaxParagraphText = 0x8000;  // LinkData2 of one paragraph, at most

// Formatting commands between the strings of LinkData2.
inline constexpr uint8_t kCmdWordBound = 0x20;  // u32 follows (ignored)
inline constexpr uint8_t kCmdVfld = 0x21;       // u16 follows (ignored)
inline constexpr uint8_t kCmdFont = 0x80;       // u16 font number
inline constexpr uint8_t kCmdLineBreak = 0x81;
inline constexpr uint8_t kCmdParagraphEnd = 0x82;
inline constexpr uint8_t kCmdTab = 0x83;
inline constexpr uint8_t kCmdPictureInline = 0x86;  // a picture reference follows
inline constexpr uint8_t kCmdPictureLeft = 0x87;
inline constexpr uint8_t kCmdPictureRight = 0x88;
inline constexpr uint8_t kCmdLinkEnd = 0x89;  // end of a hotspot
inline constexpr uint8_t kCmdNoBreakSpace = 0x8B;
inline constexpr uint8_t kCmdNoBreakHyphen = 0x8C;
inline constexpr uint8_t kCmdMacro = 0xC8;        // u16 size, the macro
inline constexpr uint8_t kCmdMacroNoFont = 0xCC;  // the same, not underlined
inline constexpr uint8_t kCmdPopup31 = 0xE0;      // u32 topic offset (WinHelp 3.1)
inline constexpr uint8_t kCmdJump31 = 0xE1;
inline constexpr uint8_t kCmdPopup = 0xE2;  // u32 context hash
inline constexpr uint8_t kCmdJump = 0xE3;
inline constexpr uint8_t kCmdPopupNoFont = 0xE6;
inline constexpr uint8_t kCmdJumpNoFont = 0xE7;
inline constexpr uint8_t kCmdPopupFile = 0xEA;  // u16 size, then kind, hash, file, window
inline constexpr uint8_t kCmdPopupFileNoFont = 0xEB;
inline constexpr uint8_t kCmdJumpFile = 0xEE;
inline constexpr uint8_t kCmdJumpFileNoFont = 0xEF;
inline constexpr uint8_t kCmdEnd = 0xFF;  // end of the paragraph's commands

// The kind byte of an external link: the target in this file, with a window number, with a
// file name, with a file and a window name.
inline constexpr uint8_t kExternalWindowNumber = 1;
inline constexpr uint8_t kExternalFile = 4;
inline constexpr uint8_t kExternalFileWindow = 6;

// The type byte of a picture reference.
inline constexpr uint8_t kPictureByNumber = 0x03;      // a |bm<n> file of the help file
inline constexpr uint8_t kPictureWithHotspots = 0x22;  // the same, with a hotspot count

}  // namespace winhelp
