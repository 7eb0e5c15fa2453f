// The bitmap face's strikes as the font database is given them: one copy per strike, sized by
// character height.
#include "toolkit/fonts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>

namespace {

constexpr char kFace[] = "/usr/share/wine/fonts/ms_sans_serif.ttf";

TEST(BitmapFace, OneCopyPerStrikeAtItsCharacterHeight) {
  QFile file(QString::fromLatin1(kFace));
  if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "fonts-wine is not installed";
  const std::vector<QByteArray> copies = fonts::StrikesByCharacterHeight(file.readAll());
  ASSERT_EQ(copies.size(), 3u);
  // Character height (the size a QFont asks for) -> the cell the strike draws, as Windows has
  // it: 8 points 11 -> 13, 10 points 13 -> 16, 12 points 16 -> 20.
  const struct {
    int characterHeight, cell, ascent;
  } strikes[] = {{11, 13, 11}, {13, 16, 13}, {16, 20, 16}};
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const int id = QFontDatabase::addApplicationFontFromData(copies[i]);
    ASSERT_GE(id, 0);
  }
  for (const auto& s : strikes) {
    SCOPED_TRACE(s.characterHeight);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(s.characterHeight);
    const QFontMetrics metrics(font);
    EXPECT_EQ(metrics.height(), s.cell);
    EXPECT_EQ(metrics.ascent(), s.ascent);
  }
}

TEST(BitmapFace, DataWithoutStrikesIsKeptAsItIs) {
  for (const QByteArray& data : {QByteArray(), QByteArray("not a font"), QByteArray(64, '\0')}) {
    const std::vector<QByteArray> copies = fonts::StrikesByCharacterHeight(data);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], data);
  }
}

}  // namespace
