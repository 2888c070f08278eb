#include "appcommon/RecentFileList.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "appcommon/Registry.h"
#include "appcommon/WideText.h"
#include "sys/file_lock.h"
#include "sys/state.h"

namespace vek::app {
namespace {

std::u16string EntryName(int n) { return u"File" + WidenAscii(std::to_string(n)); }

}  // namespace

CRecentFileList::CRecentFileList(std::u16string_view programName)
    : m_ProgramName(programName), m_KeyName(std::u16string(programName) + u"\\" + kRecentFileSection) {}

void CRecentFileList::Load() {
  m_Files.clear();
  CRegistry registry;
  registry.Open(m_KeyName, 0, HKEY_CURRENT_USER, kProfilePrefix, 0);
  for (int n = 1; n <= kRecentFileCount; ++n) {
    std::u16string path;
    registry.ReadString(EntryName(n), path, u"");
    if (!path.empty()) m_Files.push_back(ToUtf8(path));
  }
}

void CRecentFileList::Add(const std::string& path) {
  if (path.empty()) return;
  // Another copy of the program may have changed the list since it was read:
  // read it again under a lock that every copy takes for its change.
  std::optional<sys::FileLock> lock;
  try {
    lock.emplace(sys::LockDir() / ("recent-files-" + ToUtf8(m_ProgramName) + ".lock"), sys::DefaultLockTimeout());
  } catch (const std::system_error&) {
    return;  // the list is a convenience: left as it is rather than clobbered
  }
  Load();
  // Reopening the newest file changes nothing; spare the profile the write.
  if (!m_Files.empty() && m_Files.front() == path) return;
  m_Files.erase(std::remove(m_Files.begin(), m_Files.end(), path), m_Files.end());
  m_Files.insert(m_Files.begin(), path);
  if (m_Files.size() > kRecentFileCount) m_Files.resize(kRecentFileCount);
  Save();
}

void CRecentFileList::Save() {
  CRegistry registry;
  registry.Open(m_KeyName, 0, HKEY_CURRENT_USER, kProfilePrefix, 0);
  for (int n = 1; n <= kRecentFileCount; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    registry.WriteString(EntryName(n), i < m_Files.size() ? FromUtf8(m_Files[i]) : u"");
  }
}

}  // namespace vek::app
