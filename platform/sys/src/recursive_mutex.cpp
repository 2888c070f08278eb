/*
 * Hands out serials from 1 up, so none equals the 0 each thread starts with.
 */
#include "sys/recursive_mutex.h"

namespace vek::sys {

constinit thread_local std::uint64_t RecursiveMutex::t_thread_serial = 0;

std::uint64_t RecursiveMutex::NewThreadSerial() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace vek::sys
