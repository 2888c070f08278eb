/*
 * Makes unique temporary directories and keeps VEK_STATE_DIR pointing at one while a
 * ScopedStateDir lives. Nested scopes must end in reverse order, since each restores the value it
 * found.
 */
#include "testsupport/state.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace vek::test {

std::filesystem::path MakeTempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  return std::filesystem::path(buffer.data());
}

ScopedStateDir::ScopedStateDir() : path_(MakeTempDir("vekstate-")) {
  if (const char* old = std::getenv("VEK_STATE_DIR")) {
    previous_ = old;
    // Tells a variable set to empty from an unset one.
    had_previous_ = true;
  }
  setenv("VEK_STATE_DIR", path_.c_str(), 1);
}

ScopedStateDir::~ScopedStateDir() {
  if (had_previous_)
    setenv("VEK_STATE_DIR", previous_.c_str(), 1);
  else
    unsetenv("VEK_STATE_DIR");
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path BuildLibDir() { return VEK_BUILD_LIB_DIR; }
std::filesystem::path BuildBinDir() { return VEK_BUILD_BIN_DIR; }

}  // namespace vek::test
