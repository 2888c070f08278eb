#pragma once
// CRegistry: one registry key of a program's option set. Strings are REG_SZ
// without a terminating null, doubles REG_SZ text with six decimals, whole
// numbers REG_DWORD. Every operation keeps the registry's result code as the
// last result and returns it; reads fall back to the caller's default.
#include <string>
#include <string_view>

#include "registry/registry.h"

namespace vek::app {

// The maker's key, the prefix of both programs' option sets.
inline constexpr char16_t kOptionsPrefix[] = u"Software\\Quelmor";

class CRegistry {
 public:
  CRegistry() = default;
  ~CRegistry();
  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  // Builds "prefix\name" (or "prefix\name\hi.lo" with a non-zero version, in
  // lower-case hexadecimal) and creates or opens that key with full access.
  // An empty prefix means none.
  LONG Open(std::u16string_view name, DWORD version, HKEY root, std::u16string_view prefix,
            DWORD options);
  void Close();

  LONG ReadString(std::u16string_view valueName, std::u16string& out, std::u16string_view def);
  LONG ReadDword(std::u16string_view valueName, DWORD& out, DWORD def);
  // The text of the default with six decimals is the fallback; text that does
  // not begin with a number reads 0.0. Returns the string read's result.
  LONG ReadDouble(std::u16string_view valueName, double& out, double def);
  // Reads up to size bytes; size becomes the count read. When the value is not
  // REG_BINARY and zeroFill is set, the buffer is cleared.
  LONG ReadBinary(std::u16string_view valueName, BYTE* buffer, DWORD& size, bool zeroFill);

  LONG WriteString(std::u16string_view valueName, std::u16string_view text);
  LONG WriteDword(std::u16string_view valueName, DWORD value);
  LONG WriteDouble(std::u16string_view valueName, double value);

  // Name of the sub-key at index, or empty text on failure.
  LONG EnumKey(DWORD index, std::u16string& out);

  HKEY GetKey() const { return m_Key; }
  LONG GetLastResult() const { return m_LastResult; }
  const std::u16string& GetPath() const { return m_Path; }

  // The key path Open builds.
  static std::u16string BuildPath(std::u16string_view name, DWORD version,
                                  std::u16string_view prefix);
  // The text WriteDouble stores ("%lf").
  static std::u16string FormatDouble(double value);

 private:
  static HKEY InvalidKey() { return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(-1)); }
  bool HasKey() const { return m_Key != InvalidKey(); }

  HKEY m_Key = InvalidKey();
  LONG m_LastResult = ERROR_SUCCESS;
  std::u16string m_Path;
};

}  // namespace vek::app
