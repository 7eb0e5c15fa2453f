// Font faces of the classic Windows look, mapped onto faces that Linux has.
#pragma once

#include <QFont>

namespace fonts {

// Registers the MS Sans Serif and Tahoma clones that Wine ships (not scanned by fontconfig)
// and maps the Windows face names that the program and older help files use onto faces
// present here.
void Load();

// A face at a character height in pixels, as Windows fonts are given (8 pt = 11 px at 96 dpi).
QFont Face(const char* family, int pixelHeight, bool bold = false);

}  // namespace fonts
