#pragma once
// A registry key held open for string values (the dialect memory).
#include <string>
#include <string_view>

#include "registry/registry.h"

class CRegistryKey {
 public:
  CRegistryKey() = default;
  ~CRegistryKey() { Close(); }
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // Opens the key, creating it when missing; false when that fails.
  bool Open(HKEY root, std::u16string_view path, REGSAM access);
  void Close();
  bool IsOpen() const { return m_key != nullptr; }

  // A string value (any length); `fallback` when the key is closed, the value
  // is missing or not a string. An empty value gives empty text.
  std::u16string ReadString(std::u16string_view name, std::u16string_view fallback) const;
  // Stored as a string of twice the character count, without a terminating NUL.
  bool WriteString(std::u16string_view name, std::u16string_view value);

 private:
  HKEY m_key = nullptr;
  HKEY m_root = nullptr;
  std::u16string m_path;
};
