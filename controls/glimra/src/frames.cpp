#include "frames.h"

#include <QPainter>

namespace vek::glimra {
namespace {

constexpr int kCellLeft = 3;
constexpr int kCellWidth = 18;
constexpr int kCellGap = 1;

}  // namespace

QRect CellRect(int cell) {
  return QRect(kCellLeft + cell * (kCellWidth + kCellGap), 2, kCellWidth, kFrameHeight - 4);
}

QImage DrawFrame(int frame) {
  QImage image(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
  image.fill(QColor(96, 96, 96));  // the strip's bed, seen between the cells
  QPainter p(&image);
  // Sunken edge: shadow above and left, light below and right.
  p.setPen(QColor(128, 128, 128));
  p.drawLine(0, 0, kFrameWidth - 1, 0);
  p.drawLine(0, 0, 0, kFrameHeight - 1);
  p.setPen(QColor(255, 255, 255));
  p.drawLine(1, kFrameHeight - 1, kFrameWidth - 1, kFrameHeight - 1);
  p.drawLine(kFrameWidth - 1, 1, kFrameWidth - 1, kFrameHeight - 1);
  p.setPen(Qt::NoPen);
  for (int cell = 0; cell < kCellCount; ++cell) {
    const QRect r = CellRect(cell);
    const bool lit = CellLit(frame, cell);
    p.fillRect(r, lit ? kLitColour : kUnlitColour);
    // A highlight line gives each cell some depth.
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), lit ? QColor(120, 255, 120) : QColor(224, 224, 224));
  }
  return image;
}

}  // namespace vek::glimra
