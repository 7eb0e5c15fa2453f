// Drawing of the circuit board picture.
#include "tools/board.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace helpsrc {
namespace {

const QColor kBoard(18, 92, 52);
const QColor kBoardEdge(10, 60, 32);
const QColor kCopper(201, 162, 74);
const QColor kSilk(236, 236, 228);
const QColor kChip(28, 28, 30);
const QColor kPin(190, 190, 196);

void Chip(QPainter& p, QRectF body, int pinsPerSide) {
  p.setPen(Qt::NoPen);
  p.setBrush(kPin);
  const qreal step = body.width() / (pinsPerSide + 1);
  for (int i = 1; i <= pinsPerSide; ++i) {
    p.drawRect(QRectF(body.left() + i * step - 2, body.top() - 6, 4, 6));
    p.drawRect(QRectF(body.left() + i * step - 2, body.bottom(), 4, 6));
  }
  p.setBrush(kChip);
  p.drawRoundedRect(body, 2, 2);
  p.setBrush(QColor(60, 60, 64));
  p.drawEllipse(QPointF(body.left() + 7, body.top() + 7), 2.5, 2.5);
}

void Pad(QPainter& p, QPointF at, qreal r) {
  p.setPen(Qt::NoPen);
  p.setBrush(kCopper);
  p.drawEllipse(at, r, r);
  p.setBrush(kBoardEdge);
  p.drawEllipse(at, r * 0.45, r * 0.45);
}

void Trace(QPainter& p, std::initializer_list<QPointF> points, qreal width = 3) {
  QPainterPath path;
  bool first = true;
  for (QPointF pt : points) {
    if (first) {
      path.moveTo(pt);
      first = false;
    } else {
      path.lineTo(pt);
    }
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kCopper, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

void Capacitor(QPainter& p, QPointF at, qreal r) {
  p.setPen(QPen(QColor(40, 40, 40), 1));
  QRadialGradient g(at - QPointF(r / 3, r / 3), r * 1.4);
  g.setColorAt(0, QColor(120, 150, 210));
  g.setColorAt(1, QColor(30, 50, 110));
  p.setBrush(g);
  p.drawEllipse(at, r, r);
  p.setPen(QPen(QColor(220, 220, 230), 2));
  p.drawLine(at + QPointF(-r * 0.6, -r * 0.2), at + QPointF(r * 0.6, -r * 0.2));
}

void Resistor(QPainter& p, QPointF at) {
  p.setPen(Qt::NoPen);
  p.setBrush(kPin);
  p.drawRect(QRectF(at.x() - 14, at.y() - 1.5, 28, 3));
  p.setBrush(QColor(214, 190, 140));
  p.drawRoundedRect(QRectF(at.x() - 8, at.y() - 4, 16, 8), 3, 3);
  const QColor bands[] = {QColor(150, 70, 20), QColor(20, 20, 20), QColor(200, 40, 30)};
  for (int i = 0; i < 3; ++i) {
    p.setBrush(bands[i]);
    p.drawRect(QRectF(at.x() - 5 + i * 4, at.y() - 4, 2, 8));
  }
}

// A type A USB socket seen from the front, at the board's right edge.
void UsbSocket(QPainter& p, QRectF shell) {
  QLinearGradient metal(shell.topLeft(), shell.bottomLeft());
  metal.setColorAt(0, QColor(235, 235, 240));
  metal.setColorAt(0.5, QColor(160, 162, 170));
  metal.setColorAt(1, QColor(210, 212, 218));
  p.setPen(QPen(QColor(90, 90, 96), 1.5));
  p.setBrush(metal);
  p.drawRoundedRect(shell, 3, 3);
  const QRectF mouth = shell.adjusted(8, 10, -8, -10);
  p.setBrush(QColor(25, 25, 28));
  p.drawRect(mouth);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(245, 245, 245));
  const QRectF tongue(mouth.left() + 6, mouth.top() + 4, mouth.width() - 12, mouth.height() * 0.42);
  p.drawRect(tongue);
  p.setBrush(QColor(212, 175, 55));
  for (int i = 0; i < 4; ++i)
    p.drawRect(QRectF(tongue.left() + 6 + i * (tongue.width() - 12) / 4, tongue.bottom() - 5,
                      (tongue.width() - 12) / 6, 5));
  // Retaining tabs of the shell.
  p.setBrush(QColor(120, 122, 130));
  p.drawRect(QRectF(shell.left() + 12, shell.top() + 3, 10, 4));
  p.drawRect(QRectF(shell.right() - 22, shell.top() + 3, 10, 4));
}

}  // namespace

winhelp::Picture DrawCircuitBoard(int width, int height) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(QColor(255, 255, 255));
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF board(8, 8, width - 16, height - 16);
    QLinearGradient g(board.topLeft(), board.bottomRight());
    g.setColorAt(0, kBoard.lighter(115));
    g.setColorAt(1, kBoard.darker(110));
    p.setPen(QPen(kBoardEdge, 3));
    p.setBrush(g);
    p.drawRoundedRect(board, 12, 12);

    for (QPointF hole : {QPointF(26, 26), QPointF(width - 26.0, 26), QPointF(26, height - 26.0),
                         QPointF(width - 26.0, height - 26.0)})
      Pad(p, hole, 9);

    // Copper traces from the socket to the controller and on to the connector pins.
    const qreal usbY = height * 0.42;
    for (int i = 0; i < 4; ++i) {
      const qreal y = usbY - 15 + i * 10;
      Trace(p,
            {QPointF(width - 100.0, y), QPointF(width - 150.0, y),
             QPointF(width - 175.0, y + 25 - i * 5), QPointF(252, y + 25 - i * 5)},
            2.5);
    }
    for (int i = 0; i < 6; ++i) {
      const qreal x = 150 + i * 15;
      Trace(p,
            {QPointF(x, 168), QPointF(x, 215 + i * 6), QPointF(70 + i * 10, 215 + i * 6),
             QPointF(70 + i * 10, height - 48.0)},
            2);
    }
    for (int i = 0; i < 5; ++i) {
      const qreal y = 70 + i * 12;
      Trace(p, {QPointF(130, y + 30), QPointF(95, y + 30), QPointF(80, y), QPointF(40, y)}, 2);
    }
    Trace(p, {QPointF(300, 60), QPointF(300, 95), QPointF(252, 118)}, 4);
    Trace(p, {QPointF(330, 60), QPointF(330, 110), QPointF(300, 140), QPointF(252, 140)}, 4);

    // Components.
    Chip(p, QRectF(130, 92, 122, 76), 8);
    Chip(p, QRectF(272, 200, 70, 44), 4);
    Capacitor(p, QPointF(300, 48), 16);
    Capacitor(p, QPointF(340, 48), 12);
    Capacitor(p, QPointF(372, 270), 14);
    for (int i = 0; i < 3; ++i) Resistor(p, QPointF(205 + i * 38, 270));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 200, 40));
    p.drawRect(QRectF(60, 150, 12, 20));  // crystal
    p.setBrush(QColor(230, 40, 30));
    p.drawEllipse(QPointF(60, 120), 5, 5);  // LED

    // Header pins along the bottom edge.
    for (int i = 0; i < 6; ++i) {
      p.setBrush(QColor(20, 20, 20));
      p.drawRect(QRectF(62 + i * 10, height - 52.0, 10, 12));
      p.setBrush(kCopper);
      p.drawRect(QRectF(65 + i * 10, height - 49.0, 4, 6));
    }

    // Silkscreen outlines.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kSilk, 1.2));
    p.drawRect(QRectF(124, 80, 134, 100));
    p.drawRect(QRectF(266, 190, 82, 64));
    p.drawRect(QRectF(55, 232, 70, 30));

    UsbSocket(p, QRectF(width - 102.0, usbY - 38, 96, 76));
  }
  winhelp::Picture pic;
  pic.width = width;
  pic.height = height;
  pic.bitCount = 24;
  pic.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uchar* row = image.constScanLine(y);
    std::copy(row, row + width * 3, pic.rgb.begin() + static_cast<ptrdiff_t>(y) * width * 3);
  }
  return pic;
}

}  // namespace helpsrc
