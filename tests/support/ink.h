// Measures what a widget draws: the pixels where a rendering with a text differs from the
// same rendering without it.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>

class QWidget;

namespace ink {

struct Ink {
  QRect box;        // bounding box of the pixels that differ; empty when none do
  int colours = 0;  // distinct colours of the first rendering there: 1 for a bitmap face
};

// `widget` rendered as it is now, in RGB32.
QImage Render(QWidget* widget);

// Compares two renderings of the same size.
Ink Difference(const QImage& drawn, const QImage& blank);

// `text` drawn alone in `font`, black on white, measured against the blank image.
Ink Text(const QFont& font, const QString& text);

}  // namespace ink
