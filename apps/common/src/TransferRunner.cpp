#include "appcommon/TransferRunner.h"

namespace vek::app {

CTransferRunner::CTransferRunner(CTransferControl::Poster toWindow) : m_ToWindow(std::move(toWindow)) {}

CTransferRunner::~CTransferRunner() {
  m_Cancel = true;
  Join();
}

bool CTransferRunner::Start(Job job) {
  if (m_Running || !job) return false;
  Join();  // the last worker has handed over its end call already
  m_Cancel = false;
  m_Running = true;
  m_Worker = std::thread([this, job = std::move(job)] {
    const CTransferControl control(m_Cancel, m_ToWindow);
    CTransferControl::Call done;
    try {
      done = job(control);
    } catch (...) {
      // A job reports its own failures; the runner must come back idle anyway.
    }
    control.ToWindow([this, done = std::move(done)] { Finish(done); });
  });
  return true;
}

void CTransferRunner::Join() {
  if (m_Worker.joinable() && m_Worker.get_id() != std::this_thread::get_id()) m_Worker.join();
}

void CTransferRunner::Finish(const CTransferControl::Call& done) {
  Join();
  m_Running = false;
  if (done) done();
}

}  // namespace vek::app
