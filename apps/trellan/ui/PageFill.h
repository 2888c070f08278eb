#pragma once
// CPageFill: the step sheet's page that fills the values of a range of the
// fast program's steps linearly from a start to an end value.
#include "appwidgets/ValidateBases.h"

namespace vek::app {
class CValueEdit;
}

namespace vek::trellan {

class CSheetEditStep;

class CPageFill : public app::CValidatePropPage {
  Q_OBJECT

 public:
  explicit CPageFill(CSheetEditStep& sheet, QWidget* parent = nullptr);

  void RefreshFromDocument() override;
  void DetachFromDocument() override {}
  // Leaving the page with changed fields validates them.
  bool SaveAndValidate() override;
  bool OnApply();
  bool IsModified() const { return m_Modified; }

 signals:
  void Changed();

 private:
  CSheetEditStep& m_Sheet;
  bool m_Modified = false;
  app::CValueEdit* m_StartAddress;
  app::CValueEdit* m_EndAddress;
  app::CValueEdit* m_StartValue;
  app::CValueEdit* m_EndValue;
};

}  // namespace vek::trellan
