/*
 * Lays out a small dialog: an icon beside the title in bold, the version line and a note, with a
 * rule and an OK button beneath. The constructor builds it all. The version label is kept in a
 * member so that VersionText can read back exactly what is shown.
 */
#include "appwidgets/AboutBox.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace vek::app {

CAboutBox::CAboutBox(const QString& title, const QString& version, const QString& note,
                     QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(title);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
  auto* heading = new QLabel(title, this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  // The label's own text is the format; the version is its one argument.
  m_Version = new QLabel(QStringLiteral("Version %s"), this);
  m_Version->setObjectName(QStringLiteral("version"));
  // With version "2.1" the label goes from "Version %s" to "Version 2.1"; a version without text
  // leaves just the word and a space.
  m_Version->setText(m_Version->text().replace(QStringLiteral("%s"), version));
  auto* noteLabel = new QLabel(note, this);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->addWidget(heading);
  texts->addWidget(m_Version);
  texts->addWidget(noteLabel);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(line);
  layout->addWidget(buttons);
  // The dialog is held at its layout's size hint: a longer note makes the box larger, and the user
  // cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString CAboutBox::VersionText() const { return m_Version->text(); }

}  // namespace vek::app
