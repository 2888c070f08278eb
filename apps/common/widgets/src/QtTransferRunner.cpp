/*
 * Runs a transfer job in the background and brings its calls back to this object's thread through
 * Qt's event queue. Start marks the document as transferring, and the job's closing call clears
 * the mark before the job's own finishing step runs.
 */
#include "appwidgets/QtTransferRunner.h"

#include "appcommon/FileDocument.h"

namespace vek::app {

CQtTransferRunner::CQtTransferRunner(CFileDocument* document, QObject* parent)
    : QObject(parent), m_Document(document), m_Runner([this](CTransferControl::Call call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
      }) {}

// Calls still queued are dropped with this object, the closing one among them, so the mark on the
// document is cleared here. The running state has to be read before the join ends it.
CQtTransferRunner::~CQtTransferRunner() {
  const bool running = m_Runner.IsRunning();
  CancelAndWait();
  if (running && m_Document) m_Document->SetTransferRunning(false);
}

void CQtTransferRunner::CancelAndWait() {
  m_Runner.Cancel();
  m_Runner.Join();
}

// False means a transfer is already running and the job was not taken.
bool CQtTransferRunner::Start(CTransferRunner::Job job) {
  if (m_Runner.IsRunning()) return false;
  CFileDocument* document = m_Document;
  const bool started = m_Runner.Start([document, job = std::move(job)](const CTransferControl& control) {
    CTransferControl::Call done;
    try {
      done = job(control);
    } catch (...) {
      // The job reports its own failures; the document must not stay refusing.
    }
    return CTransferControl::Call([document, done = std::move(done)] {
      if (document) document->SetTransferRunning(false);
      if (done) done();
    });
  });
  // The closing call is queued, so when Start is called in this object's thread it cannot clear
  // the mark before it is set here.
  if (started && m_Document) m_Document->SetTransferRunning(true);
  return started;
}

}  // namespace vek::app
