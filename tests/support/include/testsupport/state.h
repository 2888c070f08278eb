#pragma once
// Test-side helpers for isolated state. The test main already points
// VEK_STATE_DIR at a fresh temporary directory per test process (ctest runs
// each test case in its own process); ScopedStateDir gives a test a second,
// private one and restores the previous value afterwards.
#include <filesystem>
#include <string>

namespace vek::test {

class ScopedStateDir {
 public:
  ScopedStateDir();
  ~ScopedStateDir();
  ScopedStateDir(const ScopedStateDir&) = delete;
  ScopedStateDir& operator=(const ScopedStateDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string previous_;
  bool had_previous_ = false;
};

// Creates a fresh directory under the system temporary folder.
std::filesystem::path MakeTempDir(const std::string& prefix);

// Directory holding the built modules and programs (lib/ and bin/ of the build).
std::filesystem::path BuildLibDir();
std::filesystem::path BuildBinDir();

}  // namespace vek::test
