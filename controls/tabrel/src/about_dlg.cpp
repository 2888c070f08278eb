/*
 * Builds the whole box in the constructor. A shared helper supplies the text column, and the
 * caption, description, rule and contact label are added to it from top to bottom. Only the
 * contact label is kept in a member, so that ContactLine can hand it out.
 */
#include "about_dlg.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

#include "ctlcommon/about_box.h"
#include "tabrel_widget.h"

namespace vek::tabrel {

CTabrelAboutDlg::CTabrelAboutDlg(QWidget* parent) : QDialog(parent) {
  QVBoxLayout* text = ctlcommon::LayOutAboutBox(*this, QStringLiteral("Tabrel Control"),
                                                QPixmap::fromImage(TabrelIcon()));
  text->addWidget(new QLabel(QStringLiteral("Tabrel Control ver 1.0")));
  text->addWidget(new QLabel(QStringLiteral("Keeps a program's settings in the registry.")));
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  text->addWidget(line);
  text->addWidget(new QLabel(QStringLiteral("If you have any comment please e-mail to:")));
  // The address is ours; a click mails it (the hand cursor shows over it only).
  const QString address = QString::fromLatin1(kTabrelContact);
  // Both %1 markers take the same address, so the link target and the visible text cannot differ.
  contact_ = new QLabel(QStringLiteral("<a href=\"mailto:%1\" style=\"color: #000080;\">%1</a>")
                            .arg(address));
  contact_->setObjectName(QStringLiteral("contact216"));
  contact_->setTextFormat(Qt::RichText);
  contact_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // QLabel does not open links by itself by default; a click only emits linkActivated, so without
  // this connection nothing would happen.
  connect(contact_, &QLabel::linkActivated, this,
          [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
  text->addWidget(contact_);
}

}  // namespace vek::tabrel
