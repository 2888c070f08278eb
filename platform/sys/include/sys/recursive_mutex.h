#pragma once
// A re-entrant lock whose holder is told by a number no other thread of the
// process ever gets: a thread that ends while holding it leaves it held, and
// a later thread with the same pthread or kernel id is not taken for its
// holder. The waiting is std::mutex's. Meets the Lockable requirements.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace vek::sys {

class RecursiveMutex {
 public:
  RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void lock() {
    const std::uint64_t self = ThreadSerial();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    mutex_.lock();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }

  bool try_lock() {
    const std::uint64_t self = ThreadSerial();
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
  // Only this thread ever stores its own serial, so seeing it means holding it.
  static std::uint64_t ThreadSerial() {
    if (t_thread_serial == 0) [[unlikely]]
      t_thread_serial = NewThreadSerial();
    return t_thread_serial;
  }
  // Gives out the next serial of the process (its one counter lives in the
  // shared library, so serials are unique across all modules).
  static std::uint64_t NewThreadSerial();
  // The calling thread's serial, 0 until it has one. One variable for the
  // whole process; initial-exec and constant-initialised, so reading it is
  // one load from the thread's block, also in a module loaded at run time
  // (it takes 8 bytes of the static reserve the loader keeps for them).
  [[gnu::tls_model("initial-exec")]] static constinit thread_local std::uint64_t t_thread_serial;

  std::mutex mutex_;
  std::atomic<std::uint64_t> owner_{0};
  unsigned depth_ = 0;
};

}  // namespace vek::sys
