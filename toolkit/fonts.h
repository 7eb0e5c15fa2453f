// Font faces of the classic Windows look, mapped onto faces that Linux has.
#pragma once

#include <QByteArray>
#include <QFont>
#include <vector>

namespace fonts {

// Registers the MS Sans Serif and Tahoma clones that Wine ships (not scanned by fontconfig)
// and maps the Windows face names that the program and older help files use onto faces
// present here.
void Load();

// A face at a character height in pixels, as Windows fonts are given (8 pt = 11 px at 96 dpi).
QFont Face(const char* family, int pixelHeight, bool bold = false);

// Copies of a bitmap-only TrueType face, one per strike, each with that strike first and
// every strike's size (ppem) set to its character height, the strike's ascent: Qt's font
// database registers only a file's first strike, under its size, and Qt sizes a font by
// character height as Windows does. The face itself when it has no valid strike table.
std::vector<QByteArray> StrikesByCharacterHeight(const QByteArray& face);

}  // namespace fonts
