#pragma once
// Named shared memory with the lifetime of a Windows file mapping: any name is
// accepted (mangled into a valid POSIX name inside the state namespace), a new
// section is zero-filled, and the section disappears when the last process that
// maps it unmaps it (or dies), so no value outlives every user. Objects are
// per process: a child made by fork() opens its own instead of using copies.
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace vek::sys {

class SharedSection {
 public:
  // Creates or opens the section `name` of `size` bytes. `created` (optional)
  // tells whether this call made it. Returns nullptr on failure (errno set).
  static std::unique_ptr<SharedSection> CreateOrOpen(std::string_view name, std::size_t size,
                                                     bool* created = nullptr);
  // The same; `initialize` runs on the zero-filled bytes of a section this
  // call makes, before any other process can open it (e.g. to set up a
  // process-shared mutex inside).
  static std::unique_ptr<SharedSection> CreateOrOpen(std::string_view name, std::size_t size,
                                                     const std::function<void(void*)>& initialize,
                                                     bool* created = nullptr);
  ~SharedSection();
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;

  void* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Gives up this holder's share of the name now (the last holder removes
  // it) but keeps the mapping until the object goes: for a section a process
  // keeps to its very end, whose users may still touch it on the way out.
  void ReleaseName();

 private:
  struct Impl;
  explicit SharedSection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  void* data_ = nullptr;
  std::size_t size_ = 0;
  bool name_released_ = false;
};

// A named counting semaphore shared between processes (sem_open in the state
// namespace). Wait returns false on time-out. Like the section above it goes
// with its last holder, so a count left by a crashed process does not stay.
class NamedSemaphore {
 public:
  static constexpr unsigned kInfinite = 0xFFFFFFFFu;   // Wait without time-out
  static constexpr unsigned kNoMaximum = 0x7FFFFFFFu;  // SEM_VALUE_MAX

  // An existing semaphore of that name is opened; `initial` applies only when
  // it is made.
  static std::unique_ptr<NamedSemaphore> CreateOrOpen(std::string_view name, unsigned initial);
  // With a maximum count: Post through this object leaves a count that has
  // reached it unchanged (all users of one name pass the same maximum).
  static std::unique_ptr<NamedSemaphore> CreateOrOpen(std::string_view name, unsigned initial,
                                                      unsigned maximum);
  ~NamedSemaphore();
  NamedSemaphore(const NamedSemaphore&) = delete;
  NamedSemaphore& operator=(const NamedSemaphore&) = delete;

  bool Wait(unsigned timeout_ms);  // timeout_ms == kInfinite waits for ever
  void Post();

 private:
  struct Impl;
  explicit NamedSemaphore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vek::sys
