#include "session_data.h"

#include <pthread.h>

#include <atomic>

#include "ivi/ivisession.h"
#include "sys/fork_guard.h"

namespace quvek {
namespace {

// Orders finding a record against unhooking it; held only for those short
// steps, never while the driver is called.
std::shared_mutex& SessionGate() {
  static std::shared_mutex* gate = new std::shared_mutex;  // outlives static destructors
  return *gate;
}

std::atomic<unsigned> g_process_generation{0};

// A child's sessions are its own: records of the parent's generation are
// not its sessions.
const vek::sys::ForkGuard g_gate_fork_guard{
    vek::sys::ForkLock::kIvicSessionGate, [] { SessionGate().lock(); }, [] { SessionGate().unlock(); },
    [] {
      vek::sys::RenewLock(SessionGate());
      g_process_generation.fetch_add(1, std::memory_order_relaxed);
    }};

bool Inherited(const SessionData& data) { return data.process != ProcessGeneration(); }

}  // namespace

unsigned ProcessGeneration() { return g_process_generation.load(std::memory_order_relaxed); }

ViStatus SessionLock::Lock(ViBoolean* callerHasLock) {
  if (callerHasLock && *callerHasLock) return VI_SUCCESS;
  std::unique_lock guard(mutex_);
  released_.wait(guard, [&] { return !held_ || closed_; });
  if (closed_) return VI_ERROR_INV_OBJECT;
  held_ = true;
  if (callerHasLock) *callerHasLock = VI_TRUE;
  return VI_SUCCESS;
}

ViStatus SessionLock::Unlock(ViBoolean* callerHasLock) {
  if (callerHasLock && !*callerHasLock) return VI_SUCCESS;
  {
    std::lock_guard guard(mutex_);
    held_ = false;
  }
  released_.notify_one();
  if (callerHasLock) *callerHasLock = VI_FALSE;
  return VI_SUCCESS;
}

void SessionLock::Shutdown() {
  {
    std::lock_guard guard(mutex_);
    closed_ = true;
  }
  released_.notify_all();
}

ViStatus AcquireSession(ViSession handle, SessionRef& out) {
  std::shared_lock gate(SessionGate());
  ViAddr data = VI_NULL;
  const ViStatus status = IviSession_GetDataPtr(handle, &data);
  if (status < 0) return status;
  if (!data) return VI_ERROR_INV_OBJECT;
  // Its calls in flight and its lock were the parent's threads'.
  if (Inherited(*static_cast<SessionData*>(data))) return VI_ERROR_INV_OBJECT;
  out.data_ = static_cast<SessionData*>(data);
  // Close cannot be waiting for in-flight calls yet: it unhooks the handle
  // under the exclusive gate first.
  out.inFlight_ = std::shared_lock(out.data_->calls);
  return VI_SUCCESS;
}

ViStatus PublishSession(std::unique_ptr<SessionData> data, ViSession* handle) {
  std::unique_lock gate(SessionGate());
  ViSession created = 0;
  ViStatus status = IviSession_New(&created);
  if (status < 0) return status;
  if (created == 0 || BadHandle(created)) {
    IviSession_Dispose(created);
    return VI_ERROR_INV_OBJECT;
  }
  status = IviSession_SetDataPtr(created, data.get());
  if (status < 0) {
    IviSession_Dispose(created);
    return status;
  }
  data.release();  // owned through the handle from here on
  *handle = created;
  return VI_SUCCESS;
}

std::unique_ptr<SessionData> RetireSession(ViSession handle) {
  std::unique_ptr<SessionData> data;
  {
    std::unique_lock gate(SessionGate());
    ViAddr found = VI_NULL;
    if (IviSession_GetDataPtr(handle, &found) < 0 || !found) return nullptr;
    IviSession_Dispose(handle);
    // The parent's copy stays as it is: no wait for its calls, no close.
    if (Inherited(*static_cast<SessionData*>(found))) return nullptr;
    data.reset(static_cast<SessionData*>(found));
  }
  data->lock.Shutdown();
  std::unique_lock wait(data->calls);  // every call in flight has returned
  return data;
}

}  // namespace quvek
