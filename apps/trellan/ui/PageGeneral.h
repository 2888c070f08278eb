#pragma once
// CPageGeneral: the step sheet's page for one step's value, time and flags.
#include "appwidgets/ValidateBases.h"

class QCheckBox;
class QLabel;

namespace vek::app {
class CValueEdit;
}

namespace vek::trellan {

class CSheetEditStep;

class CPageGeneral : public app::CValidatePropPage {
  Q_OBJECT

 public:
  explicit CPageGeneral(CSheetEditStep& sheet, QWidget* parent = nullptr);

  void RefreshFromDocument() override;
  void DetachFromDocument() override {}
  // Leaving the page with changed fields validates them, so what a later
  // Apply writes from the hidden page has passed its range.
  bool SaveAndValidate() override;
  // Validates and writes the step. Only what the user changed is written, and
  // the document becomes modified only when the step really changed.
  bool OnApply();
  bool IsModified() const { return m_Modified; }

 signals:
  void Changed();

 private:
  void SetModified(bool modified);

  CSheetEditStep& m_Sheet;
  bool m_Modified = false;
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
