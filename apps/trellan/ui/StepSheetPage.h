#pragma once
// CStepSheetPage: what the step sheet's pages share: the sheet they belong
// to, the changed flag that lights the sheet's Apply, and validation of only
// what the user changed.
#include "appwidgets/ValidateBases.h"

namespace vek::trellan {

class CSheetEditStep;

class CStepSheetPage : public app::CValidatePropPage {
  Q_OBJECT

 public:
  void DetachFromDocument() override {}
  // Leaving the page with changed fields validates them, so what a later
  // Apply writes from the hidden page has passed its range.
  bool SaveAndValidate() override;
  // Validates and writes what the page shows.
  virtual bool OnApply() = 0;
  bool IsModified() const { return m_Modified; }

 signals:
  void Changed();

 protected:
  CStepSheetPage(const QString& caption, CSheetEditStep& sheet, QWidget* parent);

  // A change tells the sheet (Changed); false after a refresh or an apply.
  void SetModified(bool modified);

  CSheetEditStep& m_Sheet;
  bool m_Modified = false;
};

}  // namespace vek::trellan
