// windows-1250 bytes to and from Qt's UTF-16 strings.
#include "toolkit/ansi.h"

namespace ansi {

QString Decode(const char* data, std::size_t size) {
  QString out(static_cast<qsizetype>(size), Qt::Uninitialized);
  QChar* dst = out.data();
  for (std::size_t i = 0; i < size; ++i)
    dst[i] = QChar(ToUnicode(static_cast<unsigned char>(data[i])));
  return out;
}

QString Decode(const AnsiString& text) { return Decode(text.data(), text.size()); }

QString Czech(const char* utf8) { return Decode(FromUtf8(utf8)); }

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
