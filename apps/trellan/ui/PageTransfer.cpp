#include "PageTransfer.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vek::trellan {

CPageTransfer::CPageTransfer(CTrellanDoc* doc, QWidget* parent)
    : app::CValidatePropPage(tr("Transfer"), parent), m_Doc(doc) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Transfer"), this));
  layout->addStretch(1);
}

}  // namespace vek::trellan
