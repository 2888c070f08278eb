/*
 * Holds one open registry key and reads and writes its values. Open must succeed first; without a
 * key the reads and writes return ERROR_INVALID_HANDLE, and their result is also kept in
 * m_LastResult. Doubles are stored as text with six decimals, and DWORDs as four bytes, lowest
 * first.
 */
#include "appcommon/Registry.h"

#include <cstring>
#include <vector>

#include "text/number_text.h"
#include "appcommon/WideText.h"

namespace vek::app {
using namespace vek::text;
namespace {

// A text value larger than this is not an option of ours; it reads as missing.
constexpr DWORD kMaxStringBytes = 1u << 20;

// The registry calls take names that end in a null, which a string view need not have; the copy
// supplies it.
std::u16string Terminated(std::u16string_view text) { return std::u16string(text); }

}  // namespace

CRegistry::~CRegistry() { Close(); }

void CRegistry::Close() {
  if (HasKey()) RegCloseKey(m_Key);
  // Marking the key invalid keeps the destructor or the next Open from closing it a second time.
  m_Key = InvalidKey();
}

// Prefix and version are optional. A version is split into its 16-bit halves, each written in hex
// around a dot: 0x00010002 gives the halves 1 and 2.
std::u16string CRegistry::BuildPath(std::u16string_view name, DWORD version,
                                    std::u16string_view prefix) {
  std::u16string path;
  if (!prefix.empty()) {
    path.append(prefix);
    path.push_back(u'\\');
  }
  path.append(name);
  if (version != 0) {
    std::string hex;
    AppendHex(hex, version >> 16, 0, false);
    hex.push_back('.');
    AppendHex(hex, version & 0xFFFFu, 0, false);
    path.push_back(u'\\');
    path.append(WidenAscii(hex));
  }
  return path;
}

std::u16string CRegistry::FormatDouble(double value) {
  return WidenAscii(FormatFixed(value, 6));
}

// The old key is closed first and m_Key is set only on success, so after a failure the object
// holds no key. A key that does not exist yet is created, even if the caller only wants to read.
LONG CRegistry::Open(std::u16string_view name, DWORD version, HKEY root,
                     std::u16string_view prefix, DWORD options) {
  Close();
  m_Path = BuildPath(name, version, prefix);
  HKEY key = nullptr;
  DWORD disposition = 0;
  m_LastResult = RegCreateKeyExW(root, m_Path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr,
                                 &key, &disposition);
  if (m_LastResult == ERROR_SUCCESS) m_Key = key;
  return m_LastResult;
}

LONG CRegistry::ReadString(std::u16string_view valueName, std::u16string& out,
                           std::u16string_view def) {
  const std::u16string name = Terminated(valueName);
  if (!HasKey()) m_LastResult = ERROR_INVALID_HANDLE;
  // The size is asked first and the text read with exactly that room; a value
  // that changes in between is asked again.
  for (int attempt = 0; HasKey() && attempt < 3; ++attempt) {
    DWORD size = 0;
    m_LastResult = RegQueryValueExW(m_Key, name.c_str(), nullptr, nullptr,
                                    nullptr, &size);
    if (m_LastResult != ERROR_SUCCESS) break;
    if (size > kMaxStringBytes) {
      m_LastResult = ERROR_MORE_DATA;
      break;
    }
    // The extra byte keeps the vector from being empty, so an empty value still gets a real
    // buffer; a null one would only ask for the size again.
    std::vector<BYTE> data(size + 1u);
    DWORD got = size;
    m_LastResult = RegQueryValueExW(m_Key, name.c_str(), nullptr, nullptr, data.data(), &got);
    // The value grew after its size was asked. After three such attempts the caller gets def and
    // ERROR_MORE_DATA.
    if (m_LastResult == ERROR_MORE_DATA) continue;
    if (m_LastResult != ERROR_SUCCESS) break;
    // got counts bytes, two to a unit; an odd last byte is dropped, so 7 bytes give 3 units.
    std::u16string text(got / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
    // Stored texts carry no null; one written with a null ends there.
    if (const std::size_t nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
    out = std::move(text);
    return m_LastResult;
  }
  out = std::u16string(def);
  return m_LastResult;
}

LONG CRegistry::ReadDword(std::u16string_view valueName, DWORD& out, DWORD def) {
  const std::u16string name = Terminated(valueName);
  if (!HasKey()) {
    out = def;
    return m_LastResult = ERROR_INVALID_HANDLE;
  }
  BYTE data[4] = {0, 0, 0, 0};
  DWORD size = sizeof data;
  m_LastResult = RegQueryValueExW(m_Key, name.c_str(), nullptr, nullptr, data,
                                  &size);
  if (m_LastResult != ERROR_SUCCESS) {
    out = def;
    return m_LastResult;
  }
  // Putting the bytes together by shifts keeps the stored order independent of the machine: 78 56
  // 34 12 in hex reads as 0x12345678.
  out = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
        static_cast<DWORD>(data[2]) << 16 | static_cast<DWORD>(data[3]) << 24;
  return m_LastResult;
}

// The default goes through its text form as well, so def comes back with no more than six
// decimals. A stored text that does not scan as a number gives 0, not def.
LONG CRegistry::ReadDouble(std::u16string_view valueName, double& out, double def) {
  std::u16string text;
  const LONG result = ReadString(valueName, text, FormatDouble(def));
  out = 0.0;
  const std::string narrow = NarrowAscii(text);
  CTextScanner scan(narrow);
  double value = 0.0;
  if (scan.Double(value)) out = value;
  return result;
}

// size goes in as the room in buffer and comes out as the byte count on success; after a failure
// it keeps its value. A null buffer counts as no room.
LONG CRegistry::ReadBinary(std::u16string_view valueName, BYTE* buffer, DWORD& size,
                           bool zeroFill) {
  const std::u16string name = Terminated(valueName);
  const DWORD capacity = buffer ? size : 0;
  if (!HasKey()) {
    if (zeroFill && buffer && capacity > 0) std::memset(buffer, 0, capacity);
    return m_LastResult = ERROR_INVALID_HANDLE;
  }
  DWORD type = REG_NONE;
  DWORD got = capacity;
  m_LastResult = RegQueryValueExW(m_Key, name.c_str(), nullptr, &type,
                                  buffer, &got);
  // type starts as REG_NONE, so the buffer is cleared both for a value of another type and when
  // the call reports no type.
  if (type != REG_BINARY && zeroFill && buffer && capacity > 0) std::memset(buffer, 0, capacity);
  size = m_LastResult == ERROR_SUCCESS ? got : size;
  return m_LastResult;
}

LONG CRegistry::WriteString(std::u16string_view valueName, std::u16string_view text) {
  const std::u16string name = Terminated(valueName);
  const std::size_t bytes = text.size() * sizeof(char16_t);
  if (!HasKey()) return m_LastResult = ERROR_INVALID_HANDLE;
  // The registry takes the length as a 32-bit DWORD; a longer text is refused here because the
  // cast below would cut its length.
  if (bytes > 0xFFFFFFFFu) return m_LastResult = ERROR_INVALID_PARAMETER;
  m_LastResult = RegSetValueExW(m_Key, name.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(text.data()),
                                static_cast<DWORD>(bytes));
  return m_LastResult;
}

LONG CRegistry::WriteDword(std::u16string_view valueName, DWORD value) {
  const std::u16string name = Terminated(valueName);
  const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                        static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  if (!HasKey()) return m_LastResult = ERROR_INVALID_HANDLE;
  m_LastResult =
      RegSetValueExW(m_Key, name.c_str(), 0, REG_DWORD, data, sizeof data);
  return m_LastResult;
}

LONG CRegistry::WriteDouble(std::u16string_view valueName, double value) {
  return WriteString(valueName, FormatDouble(value));
}

// To list the subkeys, count index up from 0 until the result is no longer ERROR_SUCCESS; out is
// empty after a failure.
LONG CRegistry::EnumKey(DWORD index, std::u16string& out) {
  char16_t name[256] = {};  // the registry's own limit for a key name
  // length goes in as the room including the null and comes back as the characters without it,
  // hence the limit of 255 below.
  DWORD length = 256;
  out.clear();
  if (!HasKey()) return m_LastResult = ERROR_INVALID_HANDLE;
  m_LastResult = RegEnumKeyExW(m_Key, index, name, &length, nullptr, nullptr,
                               nullptr, nullptr);
  if (m_LastResult == ERROR_SUCCESS && length <= 255) out.assign(name, length);
  return m_LastResult;
}

}  // namespace vek::app
