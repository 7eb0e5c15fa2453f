// Measures what a widget draws: the pixels where a rendering with a text differs from the
// same rendering without it.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <functional>

class QWidget;

namespace ink {

struct Ink {
  QRect box;        // bounding box of the pixels that differ; empty when none do
  int colours = 0;  // distinct colours of the first rendering there: 1 for a bitmap face
  int pixels = 0;   // how many pixels differ
};

// `widget` rendered as it is now, in RGB32.
QImage Render(QWidget* widget);

// Compares two renderings of the same size.
Ink Difference(const QImage& drawn, const QImage& blank);

// The ink that `clear` takes from `place` of `widget` (in its coordinates): the place
// rendered before and after `clear`, compared; `restore` runs after.
Ink Taken(QWidget* widget, const QRect& place, const std::function<void()>& clear,
          const std::function<void()>& restore);

// `text` drawn alone in `font`, black on white, measured against the blank image.
Ink Text(const QFont& font, const QString& text);

}  // namespace ink
