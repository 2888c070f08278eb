/*
 * Keeps the list of recent files, newest first, as UTF-8 in memory and as the values File1, File2
 * and so on under the current user's registry key.
 */
#include "trellan/RecentFiles.h"

#include <algorithm>

#include "appcommon/Registry.h"
#include "appcommon/WideText.h"

namespace vek::trellan {
namespace {

constexpr char16_t kProfilePrefix[] = u"Software\\Local AppWizard-Generated Applications";
constexpr char16_t kListKey[] = u"Trellan\\Recent File List";

std::u16string EntryName(int n) { return u"File" + app::WidenAscii(std::to_string(n)); }

void OpenList(app::CRegistry& registry) {
  registry.Open(kListKey, 0, HKEY_CURRENT_USER, kProfilePrefix, 0);
}

}  // namespace

void CRecentFileList::Load() {
  m_Files.clear();
  app::CRegistry registry;
  OpenList(registry);
  for (int n = 1; n <= kRecentFileCount; ++n) {
    std::u16string path;
    registry.ReadString(EntryName(n), path, u"");
    // Gaps close up: if only File1 and File3 are set, they become the first two entries.
    if (!path.empty()) m_Files.push_back(app::ToUtf8(path));
  }
}

void CRecentFileList::Add(const std::string& path) {
  // Removing an equal path first moves a reopened file to the front instead of listing it twice.
  m_Files.erase(std::remove(m_Files.begin(), m_Files.end(), path), m_Files.end());
  m_Files.insert(m_Files.begin(), path);
  if (m_Files.size() > kRecentFileCount) m_Files.resize(kRecentFileCount);
  Save();
}

void CRecentFileList::Save() {
  app::CRegistry registry;
  OpenList(registry);
  for (int n = 1; n <= kRecentFileCount; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    // Unused slots are overwritten with empty text, or Load would bring old paths back.
    registry.WriteString(EntryName(n), i < m_Files.size() ? app::FromUtf8(m_Files[i]) : u"");
  }
}

}  // namespace vek::trellan
