#include "registry_settings.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "com/bstr.h"
#include "key_path.h"

namespace vek::tabrel {
namespace {

// Values above this are not settings; reading them would only cost memory.
constexpr DWORD kMaxStringBytes = 1u << 20;

// A value name for the ANSI calls; none when it cannot cross (embedded NUL).
std::optional<std::string> ValueName(std::u16string_view name) {
  if (name.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  return com::Utf16ToUtf8(name);
}

}  // namespace

RegistrySettings::~RegistrySettings() { Close(); }

const KeyStatus& RegistrySettings::Create(LONG branch, std::u16string_view vendor,
                                          std::u16string_view app_name) {
  return Acquire(true, branch, vendor, app_name);
}

const KeyStatus& RegistrySettings::Open(LONG branch, std::u16string_view vendor,
                                        std::u16string_view app_name) {
  return Acquire(false, branch, vendor, app_name);
}

const KeyStatus& RegistrySettings::Acquire(bool create, LONG branch, std::u16string_view vendor,
                                           std::u16string_view app_name) {
  // A key held before is let go first, so a refused path never leaves the
  // host writing into the previous one.
  Close();
  const HKEY root = RootOfBranch(branch);
  if (!root) {
    status_ = {E_INVALIDARG, "the branch " + std::to_string(branch) + " is neither 0 nor 1"};
    return status_;
  }
  const KeyPathResult path = BuildKeyPath(vendor, app_name);
  if (path.path.empty()) {
    status_ = {E_INVALIDARG, path.refused};
    return status_;
  }
  const std::string narrow = com::Utf16ToUtf8(path.path);
  HKEY key = nullptr;
  const LONG rc = create ? RegCreateKeyExA(root, narrow.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr)
                         : RegOpenKeyExA(root, narrow.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) {
    status_ = {HResultFromWin32(rc), std::string("the registry refused to ") +
                                         (create ? "create" : "open") + " the key (error " +
                                         std::to_string(rc) + ")"};
    return status_;
  }
  key_ = key;
  status_ = {S_OK, {}};
  return status_;
}

void RegistrySettings::Close() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
  status_ = {S_FALSE, {}};
}

std::optional<LONG> RegistrySettings::ReadLong(std::u16string_view name) const {
  const auto narrow = ValueName(name);
  if (!key_ || !narrow) return std::nullopt;
  DWORD type = 0;
  BYTE data[sizeof(DWORD)] = {};
  DWORD size = sizeof data;
  // Four bytes of any type are the number (a 4-byte binary is one too);
  // fewer would leave part of it unread.
  if (RegQueryValueExA(key_, narrow->c_str(), nullptr, &type, data, &size) != ERROR_SUCCESS || size != sizeof data)
    return std::nullopt;
  LONG value = 0;
  std::memcpy(&value, data, sizeof value);
  return value;
}

std::optional<std::u16string> RegistrySettings::ReadString(std::u16string_view name) const {
  const auto narrow = ValueName(name);
  if (!key_ || !narrow) return std::nullopt;
  // The size asked first may grow before the read (another writer); a few
  // rounds settle it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key_, narrow->c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        size > kMaxStringBytes)
      return std::nullopt;
    std::vector<BYTE> data(size);
    const LONG rc = RegQueryValueExA(key_, narrow->c_str(), nullptr, &type, data.data(), &size);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(data.data()), size);
    text = text.substr(0, text.find('\0'));
    return com::Utf8ToUtf16(text);
  }
  return std::nullopt;
}

bool RegistrySettings::WriteLong(std::u16string_view name, LONG value) {
  const auto narrow = ValueName(name);
  if (!key_ || !narrow) return false;
  return RegSetValueExA(key_, narrow->c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value) == ERROR_SUCCESS;
}

bool RegistrySettings::WriteString(std::u16string_view name, std::u16string_view text) {
  const auto narrow = ValueName(name);
  if (!key_ || !narrow) return false;
  const std::string bytes = com::Utf16ToUtf8(text);
  if (bytes.size() > kMaxStringBytes) return false;
  return RegSetValueExA(key_, narrow->c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

std::string FormatStoredDouble(double value) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (ec == std::errc()) {
    const std::string text(buffer, end);
    const double back = ParseStoredDouble(text);
    if (back == value && std::signbit(back) == std::signbit(value)) return text;
  }
  auto shortest = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, shortest.ptr);
}

double ParseStoredDouble(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  // from_chars takes no leading plus; the stored texts never have one, but
  // a host may have written one itself.
  if (i < text.size() && text[i] == '+' && (i + 1 >= text.size() || text[i + 1] != '-')) ++i;
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) return 0.0;
  return ec == std::errc() ? value : 0.0;
}

}  // namespace vek::tabrel
