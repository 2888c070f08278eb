/*
 * Builds the frame of an about box in one call and hands back an empty column, already placed
 * beside the icon, for the caller to fill.
 */
#include "ctlcommon/about_box.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace vek::ctlcommon {

QVBoxLayout* LayOutAboutBox(QDialog& dialog, const QString& title, const QPixmap& icon) {
  dialog.setWindowTitle(title);
  auto* iconLabel = new QLabel;
  iconLabel->setPixmap(icon);
  iconLabel->setAlignment(Qt::AlignTop);
  auto* text = new QVBoxLayout;
  auto* top = new QHBoxLayout;
  top->addWidget(iconLabel);
  top->addLayout(text, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  // Installing the outer layout on the dialog gives it ownership of the label, the buttons and the
  // nested layouts, the returned column included.
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(top);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  return text;
}

}  // namespace vek::ctlcommon
