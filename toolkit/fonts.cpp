#include "toolkit/fonts.h"

#include <QFontDatabase>
#include <QStringList>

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
}

QFont Face(const char* family, int pixelHeight, bool bold) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(pixelHeight);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferDefault);
  return f;
}

}  // namespace fonts
