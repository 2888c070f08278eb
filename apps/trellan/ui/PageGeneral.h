#pragma once
// CPageGeneral: the step sheet's page for one step's value, time and flags.
#include "StepSheetPage.h"

class QCheckBox;
class QLabel;

namespace vek::app {
class CValueEdit;
}

namespace vek::trellan {

class CPageGeneral : public CStepSheetPage {
  Q_OBJECT

 public:
  explicit CPageGeneral(CSheetEditStep& sheet, QWidget* parent = nullptr);

  void RefreshFromDocument() override;
  // Only what the user changed is written, and the document becomes modified
  // only when the step really changed.
  bool OnApply() override;

 private:
  bool m_Refreshing = false;
  app::CValueEdit* m_Value;
  QLabel* m_Unit;
  app::CValueEdit* m_Hours;
  app::CValueEdit* m_Minutes;
  app::CValueEdit* m_Seconds;
  QCheckBox* m_Input;
  QCheckBox* m_Ramp;
  QCheckBox* m_Trig;
  QCheckBox* m_Pause;
};

}  // namespace vek::trellan
