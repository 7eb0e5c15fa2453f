// The help system behind F1: see help.h.
#include "toolkit/help.h"

#include "toolkit/messages.h"

namespace helpsys {
namespace {
Viewer& viewer() {
  static Viewer v;
  return v;
}
}  // namespace

void SetViewer(Viewer v) { viewer() = std::move(v); }

AnsiString NotFoundText(const AnsiString& helpFile) {
  return ansi::FromUtf8("Soubor nápovědy ") + helpFile + ansi::FromUtf8(" nelze najít.");
}

void ShowContext(const AnsiString& helpFile, int context) {
  if (viewer()) {
    viewer()(helpFile, context);
    return;
  }
  msgbox::Show({nullptr, ansi::FromUtf8("Nápověda"), NotFoundText(helpFile), msgbox::Icon::Warning});
}

}  // namespace helpsys
