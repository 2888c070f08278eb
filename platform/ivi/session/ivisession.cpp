// The IVI-C session library: a table from handles to sessions, each with the
// caller's data pointer and its last error; the error of handle 0 is the
// calling thread's.
#include "ivi/ivisession.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "sys/fork_guard.h"

#define IVISESSION_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Descriptions come from C callers; a text without a NUL within this many
// characters is cut here rather than read on.
constexpr std::size_t kMaxDescription = 64 * 1024;

struct ErrorRecord {
  ViStatus code = VI_SUCCESS;
  std::string description;
};

struct Session {
  std::mutex lock;
  ViAddr data = VI_NULL;
  ErrorRecord error;
};

class SessionTable {
 public:
  ViStatus Add(ViSession* handle) {
    auto session = std::make_shared<Session>();
    std::unique_lock guard(lock_);
    // Counting on, and stepping over numbers still in use after a wrap, keeps
    // a disposed handle from naming a new session soon after.
    ViSession candidate = next_;
    while (sessions_.count(candidate)) candidate = Following(candidate);
    sessions_.emplace(candidate, std::move(session));
    next_ = Following(candidate);
    *handle = candidate;
    return VI_SUCCESS;
  }

  bool Remove(ViSession handle) {
    std::unique_lock guard(lock_);
    return sessions_.erase(handle) > 0;
  }

  // fork() waits until no thread is inside the table or an error record and
  // holds them across; the parent then releases them, and the child, where
  // the threads that might have held them do not exist, starts with new ones.
  void HoldForFork() {
    lock_.lock();
    for (auto& [handle, session] : sessions_) session->lock.lock();
  }
  void ReleaseAfterFork() {
    for (auto& [handle, session] : sessions_) session->lock.unlock();
    lock_.unlock();
  }
  void RenewAfterFork() {
    for (auto& [handle, session] : sessions_) std::construct_at(&session->lock);
    std::construct_at(&lock_);
  }

  // The session stays alive for the caller even if another thread disposes it meanwhile.
  std::shared_ptr<Session> Find(ViSession handle) const {
    std::shared_lock guard(lock_);
    auto it = sessions_.find(handle);
    return it == sessions_.end() ? nullptr : it->second;
  }

 private:
  static ViSession Following(ViSession handle) {
    constexpr ViSession kLast = static_cast<ViSession>(std::numeric_limits<ViInt32>::max());
    return handle >= kLast ? 1 : handle + 1;
  }

  mutable std::shared_mutex lock_;
  std::unordered_map<ViSession, std::shared_ptr<Session>> sessions_;
  ViSession next_ = 1;
};

SessionTable& Table() {
  static SessionTable* table = new SessionTable;  // outlives every static destructor
  return *table;
}

// At load, before any thread can hold the table.
const vek::sys::ForkGuard g_table_fork_guard{vek::sys::ForkLock::kIviSessionTable, [] { Table().HoldForFork(); },
                                             [] { Table().ReleaseAfterFork(); }, [] { Table().RenewAfterFork(); }};

thread_local ErrorRecord thread_error;

// Runs fn on the error record of the handle (the thread's for 0) under the
// record's lock; VI_ERROR_INV_OBJECT for an unknown handle.
template <class Fn>
ViStatus WithError(ViSession handle, Fn fn) {
  if (handle == 0) return fn(thread_error);
  std::shared_ptr<Session> session = Table().Find(handle);
  if (!session) return VI_ERROR_INV_OBJECT;
  std::lock_guard guard(session->lock);
  return fn(session->error);
}

}  // namespace

IVISESSION_EXPORT ViStatus IviSession_New(ViSession* session) {
  if (!session) return IVI_ERROR_NULL_POINTER;
  try {
    return Table().Add(session);
  } catch (const std::bad_alloc&) {
    return IVI_ERROR_OUT_OF_MEMORY;
  }
}

IVISESSION_EXPORT ViStatus IviSession_Dispose(ViSession session) {
  return Table().Remove(session) ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

IVISESSION_EXPORT ViStatus IviSession_SetDataPtr(ViSession session, ViAddr dataPtr) {
  std::shared_ptr<Session> s = Table().Find(session);
  if (!s) return VI_ERROR_INV_OBJECT;
  std::lock_guard guard(s->lock);
  s->data = dataPtr;
  return VI_SUCCESS;
}

IVISESSION_EXPORT ViStatus IviSession_GetDataPtr(ViSession session, ViAddr* dataPtr) {
  if (!dataPtr) return IVI_ERROR_NULL_POINTER;
  *dataPtr = VI_NULL;
  std::shared_ptr<Session> s = Table().Find(session);
  if (!s) return VI_ERROR_INV_OBJECT;
  std::lock_guard guard(s->lock);
  *dataPtr = s->data;
  return VI_SUCCESS;
}

IVISESSION_EXPORT ViStatus IviSession_SetError(ViSession session, ViStatus errorCode,
                                                ViConstString errorDescription) {
  try {
    std::string text;
    if (errorDescription) text.assign(errorDescription, strnlen(errorDescription, kMaxDescription));
    return WithError(session, [&](ErrorRecord& error) {
      error.code = errorCode;
      error.description.swap(text);
      return VI_SUCCESS;
    });
  } catch (const std::bad_alloc&) {
    return IVI_ERROR_OUT_OF_MEMORY;
  }
}

IVISESSION_EXPORT ViStatus IviSession_GetError(ViSession session, ViInt32 bufferSize,
                                                ViStatus* errorCode, ViChar errorDescription[]) {
  if (bufferSize < 0) return IVI_ERROR_INVALID_VALUE;
  if (bufferSize > 0 && !errorDescription) return IVI_ERROR_NULL_POINTER;
  return WithError(session, [&](ErrorRecord& error) -> ViStatus {
    if (errorCode) *errorCode = error.code;
    const std::size_t needed = error.description.size() + 1;
    if (bufferSize > 0) {
      const std::size_t copied = std::min(error.description.size(), static_cast<std::size_t>(bufferSize) - 1);
      std::memcpy(errorDescription, error.description.data(), copied);
      errorDescription[copied] = '\0';
    }
    if (needed > static_cast<std::size_t>(bufferSize)) {
      return static_cast<ViStatus>(std::min<std::size_t>(needed, std::numeric_limits<ViInt32>::max()));
    }
    error = ErrorRecord{};
    return VI_SUCCESS;
  });
}

IVISESSION_EXPORT ViStatus IviSession_ClearError(ViSession session) {
  return WithError(session, [](ErrorRecord& error) {
    error = ErrorRecord{};
    return VI_SUCCESS;
  });
}
