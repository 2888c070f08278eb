#pragma once
// The record behind each session handle, and the hold a call keeps on it.
//
// A call racing quvek_close must never reach a freed record: every call finds
// its record under a shared hold of the module's session gate and then
// registers as in flight on the record; close takes the gate exclusively to
// unhook the handle, wakes waiters of the session lock, waits until no call
// is in flight and only then closes the driver and frees the record.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "com/comptr.h"
#include "quvek.h"

namespace quvek {

// The per-session lock offered to callers: a binary lock private to the
// session (not recursive; unlock without lock is harmless).
class SessionLock {
 public:
  // Waits for the lock; VI_ERROR_INV_OBJECT when the session closes meanwhile.
  ViStatus Lock(ViBoolean* callerHasLock);
  ViStatus Unlock(ViBoolean* callerHasLock);
  // Wakes every waiter with VI_ERROR_INV_OBJECT; no lock is granted afterwards.
  void Shutdown();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  bool closed_ = false;
};

// Counts the forks this process came through: a record made before the last
// one belongs to the parent.
unsigned ProcessGeneration();

struct SessionData {
  // COM was initialised for this session on comThread (close undoes it there).
  bool comInitialized = false;
  std::thread::id comThread;
  vek::com::ComPtr<IUnknown> driver;
  SessionLock lock;
  // The process that opened the session (its generation); a forked child
  // inherits the record but not the session. Beside `calls`, which every
  // call takes right after reading it.
  unsigned process = ProcessGeneration();
  // Shared by each call in flight, exclusive while close tears down.
  std::shared_mutex calls;
};

// A call's hold on its session; empty when the handle is unknown.
class SessionRef {
 public:
  SessionData* get() const { return data_; }
  SessionData* operator->() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  friend ViStatus AcquireSession(ViSession handle, SessionRef& out);
  SessionData* data_ = nullptr;
  std::shared_lock<std::shared_mutex> inFlight_;
};

// Finds the session of a handle and holds it; on failure the session
// library's status (VI_ERROR_INV_OBJECT when it has no record attached, or
// the record is of the parent of a forked child).
ViStatus AcquireSession(ViSession handle, SessionRef& out);

// Attaches a new record under a new handle; the status of the session
// library when that fails (nothing is left attached then).
ViStatus PublishSession(std::unique_ptr<SessionData> data, ViSession* handle);

// Unhooks the handle so no new call finds it and hands the record over once
// every call in flight on it has returned; null for an unknown handle. A
// forked child's inherited record is unhooked only (its calls in flight ran in
// the parent, and the session is the parent's): null too.
std::unique_ptr<SessionData> RetireSession(ViSession handle);

inline bool BadHandle(ViSession handle) { return static_cast<ViInt32>(handle) <= 0; }

}  // namespace quvek
