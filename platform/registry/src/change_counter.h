#pragma once
// The registry's change counter of one state directory: a word in named
// shared memory that every commit moves, by whatever process. A process that
// caches look-ups compares it, with no system call, to the value it cached
// them under.
#include <cstdint>
#include <memory>

#include <sys/types.h>

namespace vek::sys {
class SharedSection;
}

namespace vek::registry::detail {

class ChangeCounter {
 public:
  // The counter of the current state directory, kept for the life of the
  // process (one per state directory used, and anew in a forked child); null
  // when the section cannot be made, and then nothing may be cached.
  static ChangeCounter* Current();

  std::uint64_t Value() const;
  // After a commit, so that whoever sees the new value also sees the change.
  void Bump();

 private:
  explicit ChangeCounter(std::unique_ptr<sys::SharedSection> section);
  // At the normal end of the process that made them: the counters' names go
  // when no other process holds them, their words stay mapped.
  static void ReleaseNamesAtExit();
  std::unique_ptr<sys::SharedSection> section_;
  std::uint64_t* word_;
  pid_t maker_;
};

}  // namespace vek::registry::detail
