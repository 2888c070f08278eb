#pragma once
// Process-wide locks that a forked child can still take. A thread that held
// one at fork() does not exist in the child, so the child would wait for it
// for ever. fork() therefore waits until no thread holds the lock and holds
// it itself across; the parent then releases it, and the child starts from a
// new, free lock (a lock held by another thread id cannot be released there).
//
// Register at library load (a namespace-scope initialiser), never lazily:
// fork takes the locks of later registrations first, so a lock taken while
// another one is held must be registered after it, which the loader's order
// (a library after those it depends on) gives.
#include <pthread.h>

#include <memory>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace vek::sys {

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

// Get returns the lock (an object that is never destroyed). Returns 0, or
// the error of pthread_atfork.
template <auto Get>
int KeepUsableAcrossFork() {
  return pthread_atfork([] { Get().lock(); }, [] { Get().unlock(); }, [] { RenewLock(Get()); });
}

}  // namespace vek::sys
