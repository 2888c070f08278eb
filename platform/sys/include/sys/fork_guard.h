#pragma once
// The process-wide locks, kept usable in a forked child. A thread that held
// one at fork() does not exist in the child, so the child would wait for it
// for ever. fork() therefore waits until no thread holds a lock and holds it
// itself across; the parent then releases it, and the child starts from a
// new, free lock (a lock held by another thread id cannot be released there).
//
// ForkLock is the one list of these locks, in the order fork takes them: a
// lock taken while another one is held comes before it. Each library
// registers its handlers when it loads (a namespace-scope ForkGuard), never
// lazily, and never while it holds one of these locks.
#include <pthread.h>

#include <memory>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace vek::sys {

enum class ForkLock {
  kIvicSessionGate,    // quvek_64: finding a session's record against unhooking it
  kIviSessionTable,    // IVI-C session library: the session table and each session's record
  kDriverErrorSource,  // driver: the error source's name
  kConfigStoreDefault, // configuration store: the process's default store location
  kVisaAliasSearch,    // VISA library: the last alias search
  kComModules,         // COM core: the table of loaded modules
  kRegistryHandles,    // registry: the key handles (hives are looked up under it)
  kRegistryHives,      // registry: the hive cache and every connection (closed across fork)
  kObjectHolders,      // shared objects: the gates, records and marks of each state directory
  kFileLocks,          // lock files (the configuration store's): their descriptors
  kVisaResourceLocks,  // VISA library: each resource lock's descriptor and mapping
  kCount
};

// The lock's name, for messages.
const char* ForkLockName(ForkLock lock);

// One library's handlers of one lock: `hold` takes it (fork's first step),
// `release` gives it back in the parent, `renew` makes it free in the child.
// Registered while the object lives (a module unloaded takes its own out).
class ForkGuard {
 public:
  using Handler = void (*)();
  ForkGuard(ForkLock lock, Handler hold, Handler release, Handler renew);
  ~ForkGuard();
  ForkGuard(const ForkGuard&) = delete;
  ForkGuard& operator=(const ForkGuard&) = delete;
};

// Makes a fresh lock in the place of one that may be held by a thread of
// the parent; the old one is not destroyed, as destroying a held lock is not
// allowed.
template <class Lock>
void RenewLock(Lock& lock) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer does not see a lock made anew: it would count the old
  // one as held by this thread for ever and every later lock as taken under it.
  __tsan_mutex_pre_unlock(&lock, 0);
  __tsan_mutex_post_unlock(&lock, 0);
#endif
  std::construct_at(&lock);
}

// The guard of a plain lock; Get returns the lock (an object that is never
// destroyed).
template <auto Get>
class LockForkGuard : public ForkGuard {
 public:
  explicit LockForkGuard(ForkLock lock)
      : ForkGuard(lock, [] { Get().lock(); }, [] { Get().unlock(); }, [] { RenewLock(Get()); }) {}
};

// For tests: whether every registration of `lock` could be held by this
// thread (then HoldForkLockForTest has taken them; release them with
// ReleaseForkLockForTest); the number of registrations; and the lock fork
// is waiting for now (kCount when none).
bool HoldForkLockForTest(ForkLock lock);
void ReleaseForkLockForTest(ForkLock lock);
int ForkLockRegistrations(ForkLock lock);
ForkLock ForkWaitingFor();

}  // namespace vek::sys
