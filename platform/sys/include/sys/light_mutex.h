#pragma once
// A mutex whose free lock and unlock are one atomic instruction each, inline:
// for locks taken around every instrument message, where the call into the
// thread library costs more than the work it guards. A contended lock waits
// in the kernel (futex through std::atomic::wait), never spins. Meets the
// Lockable requirements, so std::lock_guard and std::unique_lock take it.
#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace vek::sys {

class LightMutex {
 public:
  LightMutex() = default;
  LightMutex(const LightMutex&) = delete;
  LightMutex& operator=(const LightMutex&) = delete;

  void lock() {
    int expected = kFree;
    if (state_.compare_exchange_strong(expected, kLocked, std::memory_order_acquire, std::memory_order_relaxed))
      return;
    LockContended();
  }

  bool try_lock() {
    int expected = kFree;
    return state_.compare_exchange_strong(expected, kLocked, std::memory_order_acquire, std::memory_order_relaxed);
  }

  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kContended) state_.notify_one();
  }

 private:
  static constexpr int kFree = 0;
  static constexpr int kLocked = 1;     // held, nobody waits
  static constexpr int kContended = 2;  // held, somebody may wait

  void LockContended() {
    // Marks the lock contended whenever it takes it here, so the unlock
    // that follows wakes the next waiter even when it is not the last.
    while (state_.exchange(kContended, std::memory_order_acquire) != kFree) state_.wait(kContended, std::memory_order_relaxed);
  }

  std::atomic<int> state_{kFree};
};

// The same, re-entrant: the thread that holds it may take it again, and
// gives it up when it has unlocked it as often.
class LightRecursiveMutex {
 public:
  LightRecursiveMutex() = default;
  LightRecursiveMutex(const LightRecursiveMutex&) = delete;
  LightRecursiveMutex& operator=(const LightRecursiveMutex&) = delete;

  void lock() {
    const std::uintptr_t self = Self();
    // Only this thread ever stores its own mark, so seeing it means holding it.
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    mutex_.lock();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }

  bool try_lock() {
    const std::uintptr_t self = Self();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return true;
    }
    if (!mutex_.try_lock()) return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }

  void unlock() {
    if (--depth_ != 0) return;
    owner_.store(0, std::memory_order_relaxed);
    mutex_.unlock();
  }

 private:
  static std::uintptr_t Self() { return static_cast<std::uintptr_t>(::pthread_self()); }

  LightMutex mutex_;
  std::atomic<std::uintptr_t> owner_{0};
  unsigned depth_ = 0;
};

}  // namespace vek::sys
