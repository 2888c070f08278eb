#pragma once
// CDlgTransfer: uploads or downloads a range of memories between the
// document and the chosen VISA resource, with a progress bar; Cancel stops
// the transfer after the memory in hand. The work is CMemoryTransfer's, on
// the shared transfer runner's worker with a copy of the memories; each
// memory read reaches the document on the window thread.
#include <QString>

#include "appwidgets/ResourceCombo.h"
#include "appwidgets/ValidateBases.h"
#include "cobbet/MemoryTransfer.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vek::app {
class CQtTransferRunner;
class CStatusReason;
class CValueEdit;
}

namespace vek::cobbet {

class CCobbetApp;

class CDlgTransfer : public app::CValidateDialog {
  Q_OBJECT

 public:
  CDlgTransfer(ETransferDirection direction, CCobbetApp& app, QWidget* parent = nullptr);
  // A transfer still running is cancelled and waited for first.
  ~CDlgTransfer() override;

  // Fills the resource list and selects the stored resource.
  void OnDropdownResource();
  void OnSelChangeResource();
  void OnSelectAll();
  void OnSelectPartial();
  // The transfer road; starts the transfer and returns (TransferEnded
  // follows once its outcome has been shown).
  void OnTransfer();
  // While a transfer runs: ask it to stop; otherwise close.
  void OnCancel();

  bool IsBusy() const;

 signals:
  // After each memory, on the window thread.
  void MemoryTransferred(int done);
  // The transfer has ended and its outcome has been shown.
  void TransferEnded();

 protected:
  void reject() override;

 private:
  void OnTransferEnded(const TRANSFERRESULT& result);
  // The way out reads Close while nothing runs.
  void ShowIdle();
  // Says why in the dialog, beeps, and empties the bar of the last transfer.
  void Refuse(const QString& reason);

  ETransferDirection m_Direction;
  CCobbetApp& m_App;
  QPushButton* m_Cancel;
  QProgressBar* m_Progress;
  app::CValueEdit* m_End;
  app::CValueEdit* m_Start;
  app::CResourceCombo* m_Resources;
  QPushButton* m_Transfer;
  QRadioButton* m_All;
  QRadioButton* m_Partial;
  app::CStatusReason* m_Status;
  app::CQtTransferRunner* m_Runner;
  // The status line says why no resource is chosen (cleared once one is).
  bool m_ResourceReasonShown = false;
  int m_Lowest = 0;
  int m_Highest = kMemoryCount - 1;
};

}  // namespace vek::cobbet
