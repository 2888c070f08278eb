#pragma once
// Waiting for something another thread or process does: polled, and bounded
// so a test that waits in vain fails instead of hanging.
#include <chrono>
#include <functional>
#include <thread>

namespace vek::test {

// Polls `done` until it holds or `limit` passes; returns whether it held.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace vek::test
