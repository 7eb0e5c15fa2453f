// Classic Windows font faces mapped onto Linux faces: see fonts.h.
#include "toolkit/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <cstdint>
#include <utility>

namespace fonts {
namespace {

// The sfnt table directory and the EBLC strike records (all numbers big-endian).
constexpr int kTableCountAt = 4;   // uint16 numTables
constexpr int kDirectoryAt = 12;   // 16-byte records: tag, checksum, offset, length
constexpr int kStrikeCountAt = 4;  // in EBLC: uint32 numSizes after the version
constexpr int kStrikesAt = 8;      // 48-byte BitmapSize records
constexpr int kStrikeSize = 48;
constexpr int kAscenderAt = 16;  // int8 hori.ascender
constexpr int kPpemXAt = 44;     // uint8 ppemX, then uint8 ppemY
constexpr int kPpemYAt = 45;

uint32_t Be(const QByteArray& d, qsizetype at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<uint8_t>(d[at + i]);
  return v;
}

}  // namespace

std::vector<QByteArray> StrikesByCharacterHeight(const QByteArray& face) {
  if (face.size() < kDirectoryAt) return {face};
  const qsizetype tables = Be(face, kTableCountAt, 2);
  if (kDirectoryAt + tables * 16 > face.size()) return {face};
  qsizetype eblc = -1;
  qsizetype eblcLength = 0;
  for (qsizetype i = 0; i < tables; ++i) {
    const qsizetype record = kDirectoryAt + i * 16;
    if (face.mid(record, 4) == "EBLC") {
      eblc = Be(face, record + 8, 4);
      eblcLength = Be(face, record + 12, 4);
    }
  }
  if (eblc < 0 || eblcLength < kStrikesAt || eblc + eblcLength > face.size()) return {face};
  const qsizetype strikes = Be(face, eblc + kStrikeCountAt, 4);
  if (strikes < 1 || kStrikesAt + strikes * kStrikeSize > eblcLength) return {face};
  QByteArray sized = face;
  for (qsizetype i = 0; i < strikes; ++i) {
    const qsizetype record = eblc + kStrikesAt + i * kStrikeSize;
    const auto ascent = static_cast<int8_t>(face[record + kAscenderAt]);
    if (ascent <= 0) return {face};
    sized[record + kPpemXAt] = static_cast<char>(ascent);
    sized[record + kPpemYAt] = static_cast<char>(ascent);
  }
  // Each copy has one strike in the first record; the records point into the table by
  // offsets from its start, so their order is free.
  std::vector<QByteArray> copies;
  const qsizetype first = eblc + kStrikesAt;
  for (qsizetype i = 0; i < strikes; ++i) {
    QByteArray copy = sized;
    const qsizetype record = first + i * kStrikeSize;
    copy.replace(first, kStrikeSize, sized.mid(record, kStrikeSize));
    copy.replace(record, kStrikeSize, sized.mid(first, kStrikeSize));
    copies.push_back(copy);
  }
  return copies;
}

void Load() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  const QString folder = QStringLiteral("/usr/share/wine/fonts/");
  // MS Sans Serif is a bitmap face: every strike is registered at its character height.
  QFile bitmapFace(folder + QStringLiteral("ms_sans_serif.ttf"));
  if (bitmapFace.open(QIODevice::ReadOnly))
    for (const QByteArray& strike : StrikesByCharacterHeight(bitmapFace.readAll()))
      QFontDatabase::addApplicationFontFromData(strike);
  for (const char* file : {"tahoma.ttf", "tahomabd.ttf"})
    QFontDatabase::addApplicationFont(folder + QString::fromLatin1(file));
  // Liberation Sans has the metrics of Arial; without the clones, fall back to it too.
  const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
  QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
  QFont::insertSubstitutions(QStringLiteral("Arial CE"),
                             QStringList{QStringLiteral("Arial")} + sans);
  QFont::insertSubstitutions(QStringLiteral("Tahoma"), sans);
  QFont::insertSubstitutions(QStringLiteral("Arial Black"),
                             QStringList{QStringLiteral("DejaVu Sans")});
  // Faces of older help files that fontconfig does not know.
  const QStringList helpSans{QStringLiteral("Arial"), QStringLiteral("Liberation Sans")};
  const QStringList serif{QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};
  const QStringList mono{QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")};
  const std::pair<const char*, const QStringList*> faces[] = {
      {"Helv", &helpSans}, {"Helvetica", &helpSans},    {"System", &helpSans},
      {"Tms Rmn", &serif}, {"Times New Roman", &serif}, {"Times New Roman CE", &serif},
      {"Courier", &mono},  {"Courier New", &mono},      {"Courier New CE", &mono},
  };
  for (const auto& [face, list] : faces)
    QFont::insertSubstitutions(QString::fromLatin1(face), *list);
}

QFont Face(const char* family, int pixelHeight, bool bold) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(pixelHeight);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferDefault);
  return f;
}

}  // namespace fonts
