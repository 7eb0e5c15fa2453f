// 8-bit text of the system (base/ansi.h) converted to and from Unicode at the widgets.
#pragma once

#include <QString>

#include "base/ansi.h"

namespace ansi {

QString Decode(const AnsiString& text);
QString Decode(const char* data, std::size_t size);

// Characters that windows-1250 cannot hold become "?", as in an ANSI edit control.
AnsiString Encode(const QString& text);

// A text of the program's source (UTF-8) as a widget shows it: through its windows-1250
// bytes, so that a character the code page lacks shows as "?".
QString Czech(const char* utf8);

}  // namespace ansi
