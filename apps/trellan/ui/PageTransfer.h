#pragma once
// CPageTransfer: the second page of the program form, beside the Edit page:
// shows a statistic of the program and uploads it, or all programs, to one
// channel of the instrument through the driver. The upload runs on the
// shared transfer runner's worker (every driver call of one upload on that
// thread) with a copy of the programs; the page shows its progress per step,
// Abort stops it after the step in progress, and the page waits for it
// before it goes.

#include "appwidgets/ValidateBases.h"
#include "trellan/DriverAccess.h"
#include "trellan/ProgramUpload.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vek::app {
class CQtTransferRunner;
}

namespace vek::trellan {

class CTrellanDoc;
class CProgram;

class CPageTransfer : public app::CValidatePropPage {
  Q_OBJECT

 public:
  explicit CPageTransfer(CTrellanDoc* doc, QWidget* parent = nullptr);
  ~CPageTransfer() override;

  void SetProgramNumber(int number);
  int GetProgramNumber() const { return m_ProgramNumber; }
  // An upload is under way (the form may not be replaced).
  bool IsRunning() const;
  // Abort was asked for (by the button, by leaving the page or by its end).
  bool AbortRequested() const;

  // The program statistic, the radio text and the Upload button.
  void RefreshFromDocument() override;
  void DetachFromDocument() override {}
  void OnSetActive() override;
  // Leaving the page stops an upload after its current step.
  bool OnKillActive() override;

  // The driver the page uses (tests record its calls).
  void SetDriverFactory(DriverFactory factory) { m_Factory = std::move(factory); }

  void OnUpload();
  void OnAbort();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillChannelList();
  void OnProgramPart();
  void OnStepPart();
  void OnUploadFinished(const UPLOADRESULT& result);
  void UpdateUploadButton();
  const CProgram* CurrentProgramRecord() const;

  QComboBox* m_Channel;
  QLabel* m_Info;
  QPushButton* m_Upload;
  QPushButton* m_Abort;
  QCheckBox* m_StepPart;
  QCheckBox* m_ProgramPart;
  QRadioButton* m_Current;
  QRadioButton* m_All;
  QProgressBar* m_Progress;
  QLabel* m_ProgressText;

  CTrellanDoc* m_Doc;
  int m_ProgramNumber = 0;
  // The resource the channel list was last read from; empty before the first read.
  std::u16string m_ChannelsResource;
  DriverFactory m_Factory = CreateDriverRoot;
  app::CQtTransferRunner* m_Runner;
};

}  // namespace vek::trellan
