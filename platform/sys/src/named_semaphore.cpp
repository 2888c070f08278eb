/*
 * Counting semaphores shared between processes by name, on POSIX named semaphores. Creation
 * decides under the object's gate whether to make the semaphore or join a live one, then marks
 * this process as a holder and leaves the gate. Waiting uses the semaphore alone, while posting
 * under a maximum goes back through the gate.
 */
#include <fcntl.h>
#include <semaphore.h>
#include <time.h>

#include <cerrno>
#include <climits>

#include "object_lifetime.h"
#include "object_names.h"
#include "sys/shared_memory.h"
#include "sys/state.h"

namespace vek::sys {

struct NamedSemaphore::Impl {
  std::string object_name;
  sem_t* semaphore = SEM_FAILED;
  unsigned maximum = 0;
  detail::ObjectLifetime lifetime;
};

namespace {

constexpr const char* kKind = "s";
// sem_open stores the object as "sem.<name>" under /dev/shm.
constexpr std::size_t kSemaphoreNameMax = NAME_MAX - 4;

// Call inside the gate: the unlink drops a dead holder's semaphore with its old count, which would
// otherwise make O_EXCL fail.
sem_t* CreateFresh(const std::string& name, unsigned initial) {
  sem_unlink(name.c_str());
  return sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, initial);
}

}  // namespace

NamedSemaphore::NamedSemaphore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NamedSemaphore::~NamedSemaphore() {
  if (impl_->semaphore != SEM_FAILED) sem_close(impl_->semaphore);
  const std::string& name = impl_->object_name;
  // The name is removed only once no process marks the object; in a forked child this does
  // nothing.
  impl_->lifetime.Release([&name] { sem_unlink(name.c_str()); });
}

std::unique_ptr<NamedSemaphore> NamedSemaphore::CreateOrOpen(std::string_view name,
                                                             unsigned initial) {
  return CreateOrOpen(name, initial, kNoMaximum);
}

std::unique_ptr<NamedSemaphore> NamedSemaphore::CreateOrOpen(std::string_view name,
                                                             unsigned initial, unsigned maximum) {
  if (maximum == 0 || initial > maximum || initial > SEM_VALUE_MAX) {
    errno = EINVAL;
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  const detail::StateNamespace& space = detail::CurrentNamespace();
  impl->object_name = detail::PosixObjectName(kKind, name, kSemaphoreNameMax, space.token);
  impl->maximum = maximum;
  bool alone = false;
  // The lifetime locks and records the file behind the semaphore: "/vek-x" becomes "/sem.vek-x".
  if (!impl->lifetime.Enter(space.lock_dir, "/sem." + impl->object_name.substr(1), &alone)) return nullptr;
  bool made = alone;
  impl->semaphore = alone ? CreateFresh(impl->object_name, initial)
                          : sem_open(impl->object_name.c_str(), 0);
  // Still held somewhere, but its name is gone: a new one is made, and `made` has Hold mark that
  // file instead.
  if (impl->semaphore == SEM_FAILED && !alone && errno == ENOENT) {
    made = true;
    impl->semaphore = CreateFresh(impl->object_name, initial);
  }
  if (impl->semaphore == SEM_FAILED) {
    int saved = errno;
    impl->lifetime.Abandon();
    errno = saved;
    return nullptr;
  }
  if (!impl->lifetime.Hold(made)) {
    int saved = errno;
    sem_close(impl->semaphore);
    if (made) sem_unlink(impl->object_name.c_str());  // a failed creation leaves nothing
    impl->lifetime.Abandon();
    errno = saved;
    return nullptr;
  }
  return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(std::move(impl)));
}

bool NamedSemaphore::Wait(unsigned timeout_ms) {
  sem_t* semaphore = impl_->semaphore;
  if (timeout_ms == kInfinite) {
    while (sem_wait(semaphore) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }
  // An absolute deadline, so retries after a signal do not lengthen the wait. For 2500 ms from 10
  // s + 700000000 ns, the sum 12 s + 1200000000 ns carries to 13 s + 200000000 ns.
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += timeout_ms / 1000;
  deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (sem_clockwait(semaphore, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void NamedSemaphore::Post() {
  sem_t* semaphore = impl_->semaphore;
  if (impl_->maximum >= kNoMaximum) {
    sem_post(semaphore);
    return;
  }
  // Check and post as one step between processes, so concurrent posts never
  // take the count past the maximum.
  unsigned maximum = impl_->maximum;
  impl_->lifetime.WithGate([semaphore, maximum] {
    // With a maximum of 3, a count of 2 rises to 3, and a post at 3 is dropped. Waits skip the
    // gate but only lower the count, so the limit holds.
    int value = 0;
    if (sem_getvalue(semaphore, &value) == 0 && value >= 0 && static_cast<unsigned>(value) < maximum)
      sem_post(semaphore);
  });
}

}  // namespace vek::sys
