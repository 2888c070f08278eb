#pragma once
// CPageFill: the step sheet's page that fills the values of a range of the
// fast program's steps linearly from a start to an end value.
#include "StepSheetPage.h"

namespace vek::app {
class CValueEdit;
}

namespace vek::trellan {

class CPageFill : public CStepSheetPage {
  Q_OBJECT

 public:
  explicit CPageFill(CSheetEditStep& sheet, QWidget* parent = nullptr);

  void RefreshFromDocument() override;
  bool OnApply() override;

 private:
  app::CValueEdit* m_StartAddress;
  app::CValueEdit* m_EndAddress;
  app::CValueEdit* m_StartValue;
  app::CValueEdit* m_EndValue;
};

}  // namespace vek::trellan
