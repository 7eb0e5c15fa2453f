// Classic Windows font faces mapped onto Linux faces: see fonts.h.
#include "toolkit/fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <utility>

namespace fonts {

void Load() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  for (const char* file : {"ms_sans_serif.ttf", "tahoma.ttf", "tahomabd.ttf"})
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/") + QString::fromLatin1(file));
  // Liberation Sans has the metrics of Arial; without the clones, fall back to it too.
  const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
  QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
  QFont::insertSubstitutions(QStringLiteral("Arial CE"), QStringList{QStringLiteral("Arial")} + sans);
  QFont::insertSubstitutions(QStringLiteral("Tahoma"), sans);
  QFont::insertSubstitutions(QStringLiteral("Arial Black"), QStringList{QStringLiteral("DejaVu Sans")});
  // Faces of older help files that fontconfig does not know.
  const QStringList helpSans{QStringLiteral("Arial"), QStringLiteral("Liberation Sans")};
  const QStringList serif{QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};
  const QStringList mono{QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")};
  const std::pair<const char*, const QStringList*> faces[] = {
      {"Helv", &helpSans}, {"Helvetica", &helpSans},    {"System", &helpSans},
      {"Tms Rmn", &serif}, {"Times New Roman", &serif}, {"Times New Roman CE", &serif},
      {"Courier", &mono},  {"Courier New", &mono},      {"Courier New CE", &mono},
  };
  for (const auto& [face, list] : faces) QFont::insertSubstitutions(QString::fromLatin1(face), *list);
}

QFont Face(const char* family, int pixelHeight, bool bold) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(pixelHeight);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferDefault);
  return f;
}

}  // namespace fonts
