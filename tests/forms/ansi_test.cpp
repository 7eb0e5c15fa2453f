// windows-1250 text: our table against ICU's, and what cannot be held becomes "?".
#include "toolkit/ansi.h"

#include <gtest/gtest.h>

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

}  // namespace
