// The help system behind the application's F1 context help: it is handed a help file and
// a context number. Until a viewer registers itself it tells the user that the file cannot
// be found.
#pragma once

#include <functional>

#include "toolkit/ansi.h"

namespace helpsys {

using Viewer = std::function<void(const AnsiString& helpFile, int context)>;

// Shows help context `context` of `helpFile`.
void ShowContext(const AnsiString& helpFile, int context);

// The viewer that ShowContext uses from now on; null restores the default.
void SetViewer(Viewer viewer);

// The message for a help file that does not exist.
AnsiString NotFoundText(const AnsiString& helpFile);

}  // namespace helpsys
