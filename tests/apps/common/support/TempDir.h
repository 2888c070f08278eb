/*
 * Ties a directory on disk to the life of one object, so a test that ends early still cleans up.
 */
#pragma once
// A temporary directory for one test, removed with everything in it.
#include <filesystem>
#include <string>
#include <system_error>

#include "testsupport/state.h"

namespace vek::test {

class ScopedTempDir {
 public:
  explicit ScopedTempDir(const std::string& prefix) : m_Path(MakeTempDir(prefix)) {}
  ~ScopedTempDir() {
    std::error_code error;
    // Owner rights come back first, because without them remove_all could not empty the directory;
    // the error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(m_Path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_Path, error);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& Path() const { return m_Path; }
  std::string File(const std::string& name) const { return (m_Path / name).string(); }

 private:
  std::filesystem::path m_Path;
};

}  // namespace vek::test
