// 8-bit text of the system: windows-1250 bytes in a std::string, converted to and from
// Unicode only at the widgets. Every byte 0x00-0xFF has its own code point, the five bytes
// that windows-1250 leaves undefined included, so text read from a widget comes back byte
// for byte.
#pragma once

#include <QString>
#include <string>

using AnsiString = std::string;

namespace ansi {

// The code point of one windows-1250 byte (undefined bytes map to U+0081 and so on).
char16_t ToUnicode(unsigned char byte);

// The windows-1250 byte of a code point, or -1 when windows-1250 cannot hold it.
int FromUnicode(char16_t code);

QString Decode(const AnsiString& text);
QString Decode(const char* data, std::size_t size);

// Characters that windows-1250 cannot hold become "?", as in an ANSI edit control.
AnsiString Encode(const QString& text);

}  // namespace ansi

namespace ansi {
// A text of the program's source (UTF-8) as windows-1250 bytes.
AnsiString FromUtf8(const char* utf8);
}  // namespace ansi
