#pragma once
// The window-free heart of the control: one held registry key and the named
// values under it. Every read tells whether it succeeded so the caller can
// fall back to its default; every write tells whether it happened.
#include <optional>
#include <string>
#include <string_view>

#include "com/hresult.h"
#include "registry/registry.h"

namespace vek::tabrel {

// The outcome of the last Create or Open.
struct KeyStatus {
  HRESULT code = S_FALSE;  // S_OK: key held; S_FALSE: none asked for
  std::string reason;
};

class RegistrySettings {
 public:
  RegistrySettings() = default;
  RegistrySettings(const RegistrySettings&) = delete;
  RegistrySettings& operator=(const RegistrySettings&) = delete;
  ~RegistrySettings();

  // Close any held key, then create (or open) SOFTWARE\<vendor>\<app_name>
  // under the branch's root with full access.
  const KeyStatus& Create(LONG branch, std::u16string_view vendor, std::u16string_view app_name);
  const KeyStatus& Open(LONG branch, std::u16string_view vendor, std::u16string_view app_name);
  void Close();
  bool HasKey() const { return key_ != nullptr; }
  const KeyStatus& Status() const { return status_; }

  // Exactly four bytes stored under the name, whatever their type.
  std::optional<LONG> ReadLong(std::u16string_view name) const;
  // Any value's data read whole, up to its first NUL, as text.
  std::optional<std::u16string> ReadString(std::u16string_view name) const;
  bool WriteLong(std::u16string_view name, LONG value);
  // REG_SZ without a terminating NUL.
  bool WriteString(std::u16string_view name, std::u16string_view text);

 private:
  const KeyStatus& Acquire(bool create, LONG branch, std::u16string_view vendor,
                           std::u16string_view app_name);

  HKEY key_ = nullptr;
  KeyStatus status_;
};

// The text a double is stored as: six decimals when that reads back as the
// same number, otherwise the shortest text that does.
std::string FormatStoredDouble(double value);
// Reads a number from the start of the text with a point as decimal
// separator, stopping at the first character that does not belong to it;
// 0.0 when there is no number.
double ParseStoredDouble(std::string_view text);

}  // namespace vek::tabrel
