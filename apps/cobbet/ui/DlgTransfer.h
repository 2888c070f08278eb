#pragma once
// CDlgTransfer: uploads or downloads a range of memories between the
// document and the chosen VISA resource, with a progress bar; Cancel stops
// the transfer after the memory in hand. The work is CMemoryTransfer's; the
// dialog serves its window between memories.
#include <QString>

#include "appwidgets/ValidateBases.h"
#include "cobbet/MemoryTransfer.h"

class QComboBox;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vek::app {
class CValueEdit;
}

namespace vek::cobbet {

class CCobbetApp;

class CDlgTransfer : public app::CValidateDialog {
  Q_OBJECT

 public:
  CDlgTransfer(ETransferDirection direction, CCobbetApp& app, QWidget* parent = nullptr);

  // Fills the resource list and selects the stored resource.
  void OnDropdownResource();
  void OnSelChangeResource();
  void OnSelectAll();
  void OnSelectPartial();
  // The transfer road; returns when the transfer has ended.
  void OnTransfer();
  // While a transfer runs: ask it to stop; otherwise close.
  void OnCancel();

  bool IsBusy() const { return m_Busy; }
  QComboBox* ResourceList() const { return m_Resources; }
  QPushButton* TransferButton() const { return m_Transfer; }
  QPushButton* CancelButton() const { return m_Cancel; }
  QProgressBar* Progress() const { return m_Progress; }
  QRadioButton* AllButton() const { return m_All; }
  QRadioButton* PartialButton() const { return m_Partial; }
  app::CValueEdit* StartEdit() const { return m_Start; }
  app::CValueEdit* EndEdit() const { return m_End; }

 signals:
  // After each memory, once the window has been served.
  void MemoryTransferred(int done);

 protected:
  void reject() override;

 private:
  ETransferDirection m_Direction;
  CCobbetApp& m_App;
  QPushButton* m_Cancel;
  QProgressBar* m_Progress;
  app::CValueEdit* m_End;
  app::CValueEdit* m_Start;
  QComboBox* m_Resources;
  QPushButton* m_Transfer;
  QRadioButton* m_All;
  QRadioButton* m_Partial;
  bool m_Busy = false;
  int m_Lowest = 0;
  int m_Highest = kMemoryCount - 1;
};

}  // namespace vek::cobbet
