#include "toolkit/ansi.h"

#include <array>

#include "toolkit/cp1250.h"

namespace ansi {
namespace {

constexpr const std::array<char16_t, 128>& kHigh = cp1250::kHigh;

// Reverse map for the code points of the upper half, built once.
struct Reverse {
  std::array<unsigned char, 0x10000> byte{};  // 0 = not in windows-1250
  Reverse() {
    for (int i = 0; i < 128; ++i) byte[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
  }
};

const Reverse& reverse() {
  static const Reverse r;
  return r;
}

}  // namespace

char16_t ToUnicode(unsigned char byte) { return byte < 0x80 ? byte : kHigh[byte - 0x80]; }

int FromUnicode(char16_t code) {
  if (code < 0x80) return code;
  const unsigned char b = reverse().byte[code];
  return b ? b : -1;
}

QString Decode(const char* data, std::size_t size) {
  QString out(static_cast<qsizetype>(size), Qt::Uninitialized);
  QChar* dst = out.data();
  for (std::size_t i = 0; i < size; ++i)
    dst[i] = QChar(ToUnicode(static_cast<unsigned char>(data[i])));
  return out;
}

QString Decode(const AnsiString& text) { return Decode(text.data(), text.size()); }

AnsiString Encode(const QString& text) {
  AnsiString out;
  out.resize(static_cast<std::size_t>(text.size()));
  const QChar* src = text.constData();
  std::size_t n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = src[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(src[i + 1].unicode()))
      ++i;  // one character outside the BMP: one "?"
    const int b = FromUnicode(c);
    out[n++] = b < 0 ? '?' : static_cast<char>(b);
  }
  out.resize(n);
  return out;
}

}  // namespace ansi

namespace ansi {
AnsiString FromUtf8(const char* utf8) { return Encode(QString::fromUtf8(utf8)); }
}  // namespace ansi
