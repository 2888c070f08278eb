/*
 * Keeps one registry key open and moves text between UTF-16 strings and the bytes of string
 * values. Open has to succeed before values can be read or written: with the key closed, a read
 * gives the fallback and a write gives false.
 */
#include "framework/registry_key.h"

#include <vector>

bool CRegistryKey::Open(HKEY root, std::u16string_view path, REGSAM access) {
  // Releases the key held before, so opening again leaks no handle; if the open fails, the object
  // stays closed.
  Close();
  m_root = root;
  m_path = std::u16string(path);
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, m_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  m_key = key;
  return true;
}

void CRegistryKey::Close() {
  if (m_key) RegCloseKey(m_key);
  m_key = nullptr;
}

std::u16string CRegistryKey::ReadString(std::u16string_view name, std::u16string_view fallback) const {
  if (!m_key) return std::u16string(fallback);
  const std::u16string valueName(name);
  // Sized by the registry, so a value of any length reads whole.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(m_key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      return std::u16string(fallback);
    // The two spare bytes keep the buffer non-empty for a value of size 0.
    std::vector<BYTE> data(size + sizeof(char16_t));
    DWORD got = size;
    const LONG rc = RegQueryValueExW(m_key, valueName.c_str(), nullptr, &type, data.data(), &got);
    // The value grew between the two calls: ask for its size again, at most four tries in all.
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return std::u16string(fallback);
    // An odd last byte is dropped: 7 bytes give 3 characters.
    std::u16string text(got / sizeof(char16_t), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    // The text ends at a stored NUL, if any.
    const auto nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    return text;
  }
  return std::u16string(fallback);
}

bool CRegistryKey::WriteString(std::u16string_view name, std::u16string_view value) {
  if (!m_key) return false;
  const std::u16string valueName(name);
  std::vector<BYTE> data;
  data.reserve(value.size() * 2);
  for (char16_t c : value) {
    // Low byte first, as ReadString joins them: 0x20AC is stored as AC 20.
    data.push_back(static_cast<BYTE>(c & 0xFF));
    data.push_back(static_cast<BYTE>(c >> 8));
  }
  return RegSetValueExW(m_key, valueName.c_str(), 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())) ==
         ERROR_SUCCESS;
}
