#pragma once
// CTransferRunner: runs one transfer (an upload or download between a
// document and an instrument) on a worker thread of its own, so that the
// window stays live. The job reports to the window only through ToWindow,
// whose calls the window thread makes in the order they were handed over;
// Cancel sets a flag that the job reads between items. How a call reaches
// the window thread is the poster's business (the Qt glue posts it to a
// window object), so nothing here knows a window.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vek::app {

// What a running job sees of its runner. Safe to use from the worker.
class CTransferControl {
 public:
  using Call = std::function<void()>;
  using Poster = std::function<void(Call)>;

  CTransferControl(const std::atomic<bool>& cancel, Poster toWindow)
      : m_Cancel(cancel), m_ToWindow(std::move(toWindow)) {}

  // Cancel was asked for; a job reads it between its items.
  bool Cancelled() const { return m_Cancel.load(); }
  const std::atomic<bool>& CancelFlag() const { return m_Cancel; }
  // Runs `call` on the window thread later, after every call handed over before it.
  void ToWindow(Call call) const { m_ToWindow(std::move(call)); }

 private:
  const std::atomic<bool>& m_Cancel;
  Poster m_ToWindow;
};

class CTransferRunner {
 public:
  // The job runs on the worker; what it returns is called on the window
  // thread once it has ended (after all it handed over), with the runner
  // idle again.
  using Job = std::function<CTransferControl::Call(const CTransferControl&)>;

  // `toWindow` hands a call to the window thread; it is called from the worker.
  explicit CTransferRunner(CTransferControl::Poster toWindow);
  // Asks a running job to stop and waits for it.
  ~CTransferRunner();
  CTransferRunner(const CTransferRunner&) = delete;
  CTransferRunner& operator=(const CTransferRunner&) = delete;

  // Window thread. Starts `job`; false, and nothing started, while one runs.
  bool Start(Job job);
  // Asks the running job to stop at its next item; nothing when idle.
  void Cancel() { m_Cancel = true; }
  bool CancelRequested() const { return m_Cancel.load(); }
  // From Start until the job's end call has been made on the window thread.
  bool IsRunning() const { return m_Running; }
  // Window thread: waits for the worker to return (its end call still to come).
  void Join();

 private:
  void Finish(const CTransferControl::Call& done);

  CTransferControl::Poster m_ToWindow;
  std::atomic<bool> m_Cancel{false};
  bool m_Running = false;
  std::thread m_Worker;
};

}  // namespace vek::app
