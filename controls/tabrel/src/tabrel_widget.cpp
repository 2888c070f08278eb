/*
 * Draws the icon into an image in code, so no resource file is needed, and paints it over a
 * button-coloured background.
 */
#include "tabrel_widget.h"

#include <QPainter>

namespace vek::tabrel {

QImage TabrelIcon() {
  // A drawer cabinet: three drawers, the middle one pulled, standing for keys
  // that hold values.
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it must be cleared before drawing.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(0, 0, 128));
  p.setBrush(QColor(198, 214, 240));
  p.drawRect(3, 2, 25, 27);
  for (int i = 0; i < 3; ++i) {
    // Tops fall at 5, 13 and 21; the middle drawer's left edge moves from 6 to 9.
    const int top = 5 + i * 8;
    const int shift = i == 1 ? 3 : 0;
    p.setBrush(i == 1 ? QColor(255, 214, 90) : QColor(120, 150, 210));
    p.drawRect(6 + shift, top, 19, 6);
    p.setBrush(QColor(0, 0, 128));
    p.drawRect(13 + shift, top + 2, 5, 1);
  }
  return image;
}

TabrelWidget::TabrelWidget(QWidget* parent) : QWidget(parent) {
  // Qt no longer erases the background, so paintEvent must fill the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(sizeHint());
}

void TabrelWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().button());
  p.drawImage(0, 0, TabrelIcon());
}

}  // namespace vek::tabrel
