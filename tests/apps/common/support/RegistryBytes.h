#pragma once
// Registry values as raw bytes, read past the classes under test.
#include <cstring>
#include <string_view>
#include <vector>

#include "registry/registry.h"

namespace vek::test {

// The bytes a REG_SZ holds for text written without a terminating null.
inline std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
  std::vector<BYTE> bytes(text.size() * 2);
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

// The data of a value under HKEY_CURRENT_USER\keyPath; empty when the key or
// value is missing or holds more than 4096 bytes.
inline std::vector<BYTE> RawValue(const char16_t* keyPath, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  std::vector<BYTE> data(4096);
  DWORD size = static_cast<DWORD>(data.size());
  const LONG result = RegQueryValueExW(key, name, nullptr, nullptr, data.data(), &size);
  RegCloseKey(key);
  data.resize(result == ERROR_SUCCESS ? size : 0);
  return data;
}

}  // namespace vek::test
