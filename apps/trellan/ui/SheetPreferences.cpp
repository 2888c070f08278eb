#include "SheetPreferences.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "trellan/AppOptions.h"

namespace vek::trellan {

CSheetPreferences::CSheetPreferences(CAppOptions& options, QWidget* parent)
    : QDialog(parent), m_Options(options) {
  setWindowTitle(tr("Instrument Preferences"));
  auto* tabs = new QTabWidget(this);
  auto* page = new QWidget(tabs);
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addWidget(new QLabel(tr("Instruments"), page));
  pageLayout->addStretch(1);
  tabs->addTab(page, tr("Instruments"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
}

}  // namespace vek::trellan
