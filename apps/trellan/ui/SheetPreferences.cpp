/*
 * Shows the instrument page in a dialog with OK and Cancel. OK runs accept, which has the page
 * write the options; Cancel goes straight to reject, without OnApply.
 */
#include "SheetPreferences.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "PagePrefInstr.h"
#include "trellan/AppOptions.h"

namespace vek::trellan {

// The page keeps the options by reference, so they must outlive the dialog.
CSheetPreferences::CSheetPreferences(CAppOptions& options, QWidget* parent)
    : QDialog(parent),
      m_Tabs(new QTabWidget(this)),
      m_Page(new CPagePrefInstr(options, m_Tabs)),
      m_Buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
  // The names tests find the controls by.
  m_Page->setObjectName(QStringLiteral("InstrumentsPage"));
  m_Buttons->setObjectName(QStringLiteral("Buttons"));
  setWindowTitle(tr("Preferences"));
  m_Tabs->addTab(m_Page, m_Page->Caption());
  connect(m_Buttons, &QDialogButtonBox::accepted, this, &CSheetPreferences::accept);
  connect(m_Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_Tabs);
  layout->addWidget(m_Buttons);
}

void CSheetPreferences::accept() {
  // Applied before the base call, so the options are saved when the caller sees Accepted.
  m_Page->OnApply();
  QDialog::accept();
}

}  // namespace vek::trellan
