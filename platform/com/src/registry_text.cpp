/*
 * Reads one text value in two queries, the first for type and size and the second for the data,
 * and turns the bytes into UTF-16 without trailing NULs.
 */
#include "registry_text.h"

#include <vector>

namespace vek::com::detail {

std::optional<std::u16string> ReadRegString(HKEY root, const std::u16string& sub_key, const char16_t* name,
                                            LONG* error) {
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExW(root, sub_key.c_str(), 0, KEY_READ, &key);
  if (error) *error = opened;
  if (opened != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::u16string> result;
  DWORD type = 0;
  DWORD size = 0;
  const LONG queried = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  // An absent value is not reported as an error: `error` keeps the ERROR_SUCCESS from opening the
  // key.
  if (error && queried != ERROR_FILE_NOT_FOUND) *error = queried;
  if (queried == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::vector<BYTE> bytes(size);
    if (RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS) {
      // Rounds down to whole characters, so 7 bytes give 3. Each is built low byte first: 0x41,
      // 0x00 becomes u'A'.
      std::u16string text(size / sizeof(char16_t), u'\0');
      for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      result = std::move(text);
    }
  }
  RegCloseKey(key);
  return result;
}

}  // namespace vek::com::detail
