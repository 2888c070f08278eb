#pragma once
// CQtTransferRunner: the transfer runner of both programs on a Qt window.
// What the job hands to the window is posted to this object, so it runs on
// the window thread and is dropped once the object is gone. While a job
// runs, the document refuses the commands that would replace it.
#include <QObject>

#include "appcommon/TransferRunner.h"

namespace vek::app {

class CFileDocument;

class CQtTransferRunner : public QObject {
  Q_OBJECT

 public:
  // `document` (may be null) is told when a transfer starts and ends.
  explicit CQtTransferRunner(CFileDocument* document, QObject* parent = nullptr);
  // Asks a running job to stop and waits for its item in progress.
  ~CQtTransferRunner() override;

  bool Start(CTransferRunner::Job job);
  void Cancel() { m_Runner.Cancel(); }
  bool CancelRequested() const { return m_Runner.CancelRequested(); }
  bool IsRunning() const { return m_Runner.IsRunning(); }
  // Asks a running job to stop and waits for its item in progress; what it
  // handed to the window after that is dropped with this object.
  void CancelAndWait();

 private:
  CFileDocument* m_Document;
  CTransferRunner m_Runner;
};

}  // namespace vek::app
