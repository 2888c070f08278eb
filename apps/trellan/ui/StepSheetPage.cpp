/*
 * Keeps a sheet page's changed flag: an unmodified page passes validation unchecked, and setting
 * the flag emits Changed while clearing it stays silent.
 */
#include "StepSheetPage.h"

#include "appwidgets/ValidateBases.h"

namespace vek::trellan {

CStepSheetPage::CStepSheetPage(const QString& caption, CSheetEditStep& sheet, QWidget* parent)
    : app::CValidatePropPage(caption, parent), m_Sheet(sheet) {}

bool CStepSheetPage::SaveAndValidate() { return !m_Modified || app::ValidateValueEdits(this); }

void CStepSheetPage::SetModified(bool modified) {
  m_Modified = modified;
  if (modified) emit Changed();
}

}  // namespace vek::trellan
