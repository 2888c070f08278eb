#pragma once
// Faults put into this process's file replacements (sys/file_replace.h) at
// one of their stages: "write" (before any data), "half" (half the data
// written), "link" (naming the unnamed file), "named" (the temporary file
// complete and named, not yet renamed) and "dirsync" (the folder's sync after
// the rename). Also reaches the copies linked into loaded modules.
namespace vek::test {

class ScopedSaveFault {
 public:
  // As the error: the process stops itself (SIGSTOP) there, so a test can
  // wait for the stop and kill it at that point.
  static constexpr int kStop = -1;

  // While this lives, `stage` fails with `error` (an errno), or stops; an
  // error of 0 puts in nothing.
  ScopedSaveFault(const char* stage, int error);
  ~ScopedSaveFault();
  ScopedSaveFault(const ScopedSaveFault&) = delete;
  ScopedSaveFault& operator=(const ScopedSaveFault&) = delete;
};

}  // namespace vek::test
