// windows-1250 text: our table against ICU's, and what cannot be held becomes "?".
#include "toolkit/ansi.h"

#include <gtest/gtest.h>

#include <random>

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

TEST(Ansi, EveryByteDecodesAsIcuDoesAndComesBack) {
  QStringDecoder icu("windows-1250");
  ASSERT_TRUE(icu.isValid());
  for (int b = 1; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const QString ours = ansi::Decode(std::string(1, byte));
    const QString theirs = icu.decode(QByteArray(1, byte));
    EXPECT_EQ(ours, theirs) << "byte " << b;
    EXPECT_EQ(ansi::Encode(ours), std::string(1, byte)) << "byte " << b;
  }
}

TEST(Ansi, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(ansi::Encode(QString::fromUtf8("ř€ж😀a")), "\xF8\x80??a");
}

TEST(Ansi, Utf8LiteralsBecomeWindows1250) {
  EXPECT_EQ(ansi::FromUtf8("Příkaz:"), "\x50\xF8\xED\x6B\x61\x7A\x3A");
}

// The Qt-free decoder gives what Qt's decoder of file names and an ANSI edit control give,
// malformed bytes included: every string of one or two bytes, and random longer ones.
TEST(Ansi, Utf8DecodesAsQtDecodesFileNames) {
  const auto qt = [](const std::string& s) {
    return ansi::Encode(QFile::decodeName(QByteArray::fromStdString(s)));
  };
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    ASSERT_EQ(ansi::FromUtf8(one), qt(one)) << "byte " << a;
    for (int b = 0; b < 256; ++b) {
      const std::string two = one + static_cast<char>(b);
      ASSERT_EQ(ansi::FromUtf8(two), qt(two)) << "bytes " << a << " " << b;
    }
  }
  std::mt19937 random(1250);
  std::uniform_int_distribution<int> length(3, 9), high(0x7F, 0xFF);
  for (int i = 0; i < 200000; ++i) {
    std::string s(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : s) c = static_cast<char>(high(random));
    ASSERT_EQ(ansi::FromUtf8(s), qt(s)) << "case " << i;
  }
  for (const char* s : {"\xEF\xBB\xBF\x61", "a\xEF\xBB\xBF", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
                        "\xF4\x90\x80\x80", "\xE0\x80\xAF", "\xC5\x99\xE2\x82", "\xE2\x82\xAC"})
    EXPECT_EQ(ansi::FromUtf8(s), qt(s)) << s;
}

}  // namespace
