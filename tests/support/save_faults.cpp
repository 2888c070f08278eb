#include "testsupport/save_faults.h"

#include <signal.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<const char*> g_stage{nullptr};
std::atomic<int> g_error{0};

}  // namespace

// Looked up by the file replacement (and by its copies in loaded modules,
// which is why test programs export it).
extern "C" [[gnu::visibility("default")]] int vek_test_replace_file_stage(const char* stage) {
  const char* wanted = g_stage.load();
  if (!wanted || std::strcmp(wanted, stage) != 0) return 0;
  const int error = g_error.load();
  if (error != vek::test::ScopedSaveFault::kStop) return error;
  ::raise(SIGSTOP);
  return 0;
}

namespace vek::test {

ScopedSaveFault::ScopedSaveFault(const char* stage, int error) {
  g_error.store(error);
  g_stage.store(error != 0 ? stage : nullptr);
}

ScopedSaveFault::~ScopedSaveFault() { g_stage.store(nullptr); }

}  // namespace vek::test
