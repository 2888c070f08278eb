#pragma once
// CPageTransfer: the second page of the program form, beside the Edit page:
// uploads programs and steps to the instrument through the driver.
#include "appwidgets/ValidateBases.h"

namespace vek::trellan {

class CTrellanDoc;

class CPageTransfer : public app::CValidatePropPage {
  Q_OBJECT

 public:
  explicit CPageTransfer(CTrellanDoc* doc, QWidget* parent = nullptr);

  void SetProgramNumber(int number) { m_ProgramNumber = number; }
  int GetProgramNumber() const { return m_ProgramNumber; }
  // An upload is under way (the form may not be replaced).
  bool IsRunning() const { return false; }

  void RefreshFromDocument() override {}
  void DetachFromDocument() override {}

 private:
  CTrellanDoc* m_Doc;
  int m_ProgramNumber = 0;
};

}  // namespace vek::trellan
