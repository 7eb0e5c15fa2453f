// Ink measurements of grabbed widgets: see ink.h.
#include "tests/support/ink.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <set>

namespace ink {

QImage Render(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

Ink Difference(const QImage& drawn, const QImage& blank) {
  Ink result;
  std::set<QRgb> colours;
  const int w = std::min(drawn.width(), blank.width());
  const int h = std::min(drawn.height(), blank.height());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (drawn.pixel(x, y) != blank.pixel(x, y)) {
        result.box |= QRect(x, y, 1, 1);
        ++result.pixels;
        colours.insert(drawn.pixel(x, y));
      }
  result.colours = static_cast<int>(colours.size());
  return result;
}

Ink Taken(QWidget* widget, const QRect& place, const std::function<void()>& clear,
          const std::function<void()>& restore) {
  const QImage drawn = widget->grab(place).toImage().convertToFormat(QImage::Format_RGB32);
  clear();
  const QImage blank = widget->grab(place).toImage().convertToFormat(QImage::Format_RGB32);
  restore();
  return Difference(drawn, blank);
}

Ink Text(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  QImage blank(metrics.horizontalAdvance(text) + 20, metrics.height() + 20, QImage::Format_RGB32);
  blank.fill(Qt::white);
  QImage drawn = blank;
  QPainter painter(&drawn);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(10, 10 + metrics.ascent(), text);
  painter.end();
  return Difference(drawn, blank);
}

}  // namespace ink
