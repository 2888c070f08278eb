#pragma once
// A document named on a program's command line relative to the working
// folder: as it is, through a folder and back, and one that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/TempDir.h"

namespace vek::test {

// The working folder for a while, put back when it ends, a failed check
// included, so that the tests after it find their own.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::filesystem::path& path) : m_Before(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~ScopedWorkingDir() {
    std::error_code error;
    std::filesystem::current_path(m_Before, error);
  }
  ScopedWorkingDir(const ScopedWorkingDir&) = delete;
  ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

 private:
  std::filesystem::path m_Before;
};

struct RelativeName {
  std::string typed;  // as the user typed it
  bool opens;
  std::string full;  // the path the program must tell
};

// Runs `check` with `dir` as the working folder for `document` (a file in
// `dir`) named as it is and through a folder and back, and for `missing`.
inline void ForEachRelativeName(const ScopedTempDir& dir, const std::string& document, const std::string& missing,
                                const std::function<void(const RelativeName&)>& check) {
  std::filesystem::create_directories(dir.Path() / "sub");
  const ScopedWorkingDir working(dir.Path());
  for (const RelativeName& name : {RelativeName{document, true, dir.File(document)},
                                   RelativeName{"./sub/../" + document, true, dir.File(document)},
                                   RelativeName{missing, false, dir.File(missing)}}) {
    SCOPED_TRACE(name.typed);
    check(name);
  }
}

}  // namespace vek::test
