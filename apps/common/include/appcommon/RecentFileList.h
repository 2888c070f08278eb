#pragma once
// The recent-file profile both programs keep: the last four documents opened
// or saved, in the user hive under
// Software\Local AppWizard-Generated Applications\<program>\Recent File List
// as REG_SZ values File1 (newest) to File4; unused entries hold the empty
// text. No menu shows the list.
#include <string>
#include <string_view>
#include <vector>

namespace vek::app {

inline constexpr char16_t kProfilePrefix[] = u"Software\\Local AppWizard-Generated Applications";
inline constexpr char16_t kRecentFileSection[] = u"Recent File List";
inline constexpr int kRecentFileCount = 4;

class CRecentFileList {
 public:
  // programName is the program's own sub-key ("Trellan", "Cobbet").
  explicit CRecentFileList(std::u16string_view programName);

  // Reads the list back from the profile.
  void Load();
  // Puts path first (once) in the list as the profile holds it now, and
  // writes it back; copies of the program running at once keep each other's
  // entries.
  void Add(const std::string& path);
  const std::vector<std::string>& Files() const { return m_Files; }
  // The key under the prefix: "<program>\Recent File List".
  const std::u16string& KeyName() const { return m_KeyName; }

 private:
  void Save();

  std::u16string m_ProgramName;
  std::u16string m_KeyName;
  std::vector<std::string> m_Files;
};

}  // namespace vek::app
