#pragma once
// CPageNspView: a page meant to plot a normal program as value against time.
// The program form builds it as a member and never adds it to its sheet, so
// nothing shows it.
#include "appwidgets/ValidateBases.h"

namespace vek::trellan {

class CPageNspView : public app::CValidatePropPage {
  Q_OBJECT

 public:
  explicit CPageNspView(QWidget* parent = nullptr);

  void SetProgramNumber(int number) { m_ProgramNumber = number; }
  int GetProgramNumber() const { return m_ProgramNumber; }
  void RefreshFromDocument() override {}
  void DetachFromDocument() override {}

 private:
  int m_ProgramNumber = 0;
};

}  // namespace vek::trellan
