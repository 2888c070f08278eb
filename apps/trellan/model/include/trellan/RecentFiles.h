#pragma once
// The recent-file profile: the last four documents opened or saved, kept in
// the user hive under
// Software\Local AppWizard-Generated Applications\Trellan\Recent File List
// as File1 (newest) to File4. No menu shows the list.
#include <string>
#include <vector>

namespace vek::trellan {

inline constexpr int kRecentFileCount = 4;

class CRecentFileList {
 public:
  void Load();
  // Puts path first (once) and writes the list back.
  void Add(const std::string& path);
  const std::vector<std::string>& Files() const { return m_Files; }

 private:
  void Save();
  std::vector<std::string> m_Files;
};

}  // namespace vek::trellan
