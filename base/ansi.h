// 8-bit text of the system: windows-1250 bytes in a std::string. Every byte 0x00-0xFF has its
// own code point, the five bytes that windows-1250 leaves undefined included, so that text
// converted to Unicode and back comes back byte for byte. Standard library only.
#pragma once

#include <string>
#include <string_view>

using AnsiString = std::string;

namespace ansi {

// The code point of one windows-1250 byte (undefined bytes map to U+0081 and so on).
char16_t ToUnicode(unsigned char byte);

// The windows-1250 byte of a code point, or -1 when windows-1250 cannot hold it.
int FromUnicode(char16_t code);

// UTF-8 text (a text of the program's source, a path) as windows-1250 bytes. Characters that
// windows-1250 cannot hold, and each byte that is not part of a valid UTF-8 sequence, become
// "?", and a leading byte order mark is dropped, as Qt's UTF-8 decoder followed by an ANSI
// edit control has them.
AnsiString FromUtf8(std::string_view utf8);

}  // namespace ansi
