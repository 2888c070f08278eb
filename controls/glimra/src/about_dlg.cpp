#include "about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "frames.h"

namespace vek::glimra {
namespace {

// The icon: the fullest frame on a small face.
QPixmap Icon() {
  QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  const QImage frame = DrawFrame(5);
  p.drawImage(QRect(1, 11, 30, 10), frame);
  return QPixmap::fromImage(icon);
}

}  // namespace

CGlimraAboutDlg::CGlimraAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Glimra Control"));
  auto* icon = new QLabel;
  icon->setPixmap(Icon());
  icon->setAlignment(Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->addWidget(new QLabel(QStringLiteral("Glimra Control, Version 1.0")));
  text->addWidget(new QLabel(QStringLiteral("Made by Quelmor")));
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addLayout(text, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace vek::glimra
