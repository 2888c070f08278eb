#pragma once
// CFormProgSheet: the right-hand form of a selected program: a tab sheet with
// the Edit page and the Transfer page.
#include "appwidgets/ValidateBases.h"

namespace vek::app {
class CDisablablePropSheet;
}

namespace vek::trellan {

class CTrellanApp;
class CPageEdit;
class CPageNspView;
class CPageTransfer;

class CFormProgSheet : public app::CValidateFormView {
  Q_OBJECT

 public:
  explicit CFormProgSheet(CTrellanApp& app, QWidget* parent = nullptr);
  ~CFormProgSheet() override;

  void SetProgramNumber(int number);
  int GetProgramNumber() const { return m_ProgramNumber; }

  // First call: the pages go on the sheet; every call refills them.
  void OnInitialUpdate() override;
  // The Edit page, then the Transfer page.
  bool SaveAndValidate() override;
  // The programs are about to be replaced.
  void DetachPrograms();

  CPageEdit* EditPage() const { return m_Edit; }
  // After an import: shows the Edit page and names what is out of range.
  void ReportOutOfRange();
  app::CDisablablePropSheet* Sheet() const { return m_Sheet; }
  // The Edit page while its tab is selected, else null (the step commands
  // are disabled then).
  CPageEdit* ActiveEditPage() const;

 signals:
  void CommandStatesChanged();

 private:
  CTrellanApp& m_App;
  app::CDisablablePropSheet* m_Sheet;
  CPageEdit* m_Edit;
  CPageNspView* m_NspView;
  CPageTransfer* m_Transfer;
  int m_ProgramNumber = 0;
  bool m_PagesAdded = false;
};

}  // namespace vek::trellan
