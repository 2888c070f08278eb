/*
 * Holds the form of the selected program: a tab sheet with the edit and transfer pages, and a
 * further view that starts hidden. A program number goes to all three, while refreshing and
 * validating concern the two pages alone.
 */
#include "FormProgSheet.h"

#include <QVBoxLayout>

#include "PageEdit.h"
#include "PageNspView.h"
#include "PageTransfer.h"
#include "TrellanApp.h"
#include "appwidgets/DisablablePropSheet.h"
#include "appwidgets/StatusReason.h"

namespace vek::trellan {

CFormProgSheet::CFormProgSheet(CTrellanApp& app, QWidget* parent)
    : app::CValidateFormView(parent),
      m_App(app),
      m_Sheet(new app::CDisablablePropSheet(this)),
      m_Edit(new CPageEdit(app, m_Sheet)),
      m_NspView(new CPageNspView(this)),
      m_Transfer(new CPageTransfer(&app.GetDocument(), m_Sheet)) {
  m_NspView->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 7, 0, 0);
  layout->addWidget(m_Sheet);
  connect(m_Edit, &CPageEdit::CommandStatesChanged, this, &CFormProgSheet::CommandStatesChanged);
  // A tab change counts as a change of command states, since ActiveEditPage depends on the tab in
  // front.
  connect(m_Sheet, &app::CDisablablePropSheet::TabSelected, this, &CFormProgSheet::CommandStatesChanged);
  // The page left passed its validation: what it refused stands no more.
  connect(m_Sheet, &app::CDisablablePropSheet::TabSelected, this, [this] { app::ClearStatusReason(this); });
}

CFormProgSheet::~CFormProgSheet() = default;

void CFormProgSheet::SetProgramNumber(int number) {
  m_ProgramNumber = number;
  m_Edit->SetProgramNumber(number);
  m_NspView->SetProgramNumber(number);
  m_Transfer->SetProgramNumber(number);
}

void CFormProgSheet::OnInitialUpdate() {
  // The pages are added once, and later calls only refresh them. Edit has to come first:
  // ReportOutOfRange and ActiveEditPage rely on it being tab 0.
  if (!m_PagesAdded) {
    m_Sheet->AddPage(m_Edit);
    m_Sheet->AddPage(m_Transfer);
    m_PagesAdded = true;
  }
  m_Edit->RefreshFromDocument();
  m_Transfer->RefreshFromDocument();
}

bool CFormProgSheet::SaveAndValidate() {
  // The transfer page is asked only once the edit page has passed.
  return m_Edit->SaveAndValidate() && m_Transfer->SaveAndValidate();
}

void CFormProgSheet::ReportOutOfRange() {
  // With no field and no step out of range, the tab in front stays.
  if (app::FieldsOutOfRange(m_Edit).isEmpty() && !m_Edit->HasStepOutside()) return;
  m_Sheet->SelectTab(0);  // the fields to correct are on the Edit page
  m_Edit->ReportOutOfRange();
}

void CFormProgSheet::DetachPrograms() { m_Edit->DetachProgram(); }

// Gives null while another tab is in front, so callers have to check.
CPageEdit* CFormProgSheet::ActiveEditPage() const {
  return m_Sheet->GetActiveIndex() == 0 ? m_Edit : nullptr;
}

}  // namespace vek::trellan
