/*
 * Fills the shared about-box frame with the control's title, a drawn icon and two text lines.
 */
#include "about_dlg.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "ctlcommon/about_box.h"
#include "frames.h"

namespace vek::glimra {
namespace {

// The icon: the fullest frame on a small face.
QPixmap Icon() {
  QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  const QImage frame = DrawFrame(5);
  // The 101 by 11 frame, all five cells lit, is scaled to 30 by 10, leaving one transparent column
  // at each side and 11 rows above and below.
  p.drawImage(QRect(1, 11, 30, 10), frame);
  return QPixmap::fromImage(icon);
}

}  // namespace

CGlimraAboutDlg::CGlimraAboutDlg(QWidget* parent) : QDialog(parent) {
  QVBoxLayout* text =
      ctlcommon::LayOutAboutBox(*this, QStringLiteral("About Glimra Control"), Icon());
  text->addWidget(new QLabel(QStringLiteral("Glimra Control, Version 1.0")));
  text->addWidget(new QLabel(QStringLiteral("Made by Quelmor")));
}

}  // namespace vek::glimra
