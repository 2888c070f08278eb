// The ANSI entry points: names are UTF-8; string data is converted to UTF-16
// when written and back when read, as the ANSI functions convert code-page
// text. Everything else goes through the W functions.
#include <cstring>
#include <optional>

#include "api_support.h"
#include "registry/registry.h"
#include "text.h"

using namespace vek::registry::detail;

namespace {

// A converted name that keeps "no name" (null) apart from "".
class WideName {
 public:
  explicit WideName(LPCSTR text) {
    if (text) text_ = Utf8ToUtf16(text);
  }
  LPCWSTR get() const { return text_ ? text_->c_str() : nullptr; }

 private:
  std::optional<std::u16string> text_;
};

std::string ToBytes(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

}  // namespace

LONG RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR /*class_name*/,
                     DWORD options, REGSAM sam, void* security, PHKEY result,
                     DWORD* disposition) {
  WideName wide(sub_key);
  return RegCreateKeyExW(key, wide.get(), reserved, nullptr, options, sam, security, result,
                         disposition);
}

LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM sam, PHKEY result) {
  WideName wide(sub_key);
  return RegOpenKeyExW(key, wide.get(), options, sam, result);
}

LONG RegSetValueExA(HKEY key, LPCSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size) {
  WideName wide(value_name);
  if (!IsStringType(type) || !data) return RegSetValueExW(key, wide.get(), reserved, type, data, size);
  // The text is converted as given, with its NUL when the size includes it.
  const std::string bytes = ToBytes(
      Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size)));
  if (bytes.size() > 0xFFFFFFFFu) return ERROR_INVALID_PARAMETER;
  return RegSetValueExW(key, wide.get(), reserved, type,
                        reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size()));
}

LONG RegQueryValueExA(HKEY key, LPCSTR value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) {
  WideName wide(value_name);
  return QueryValueInto(
      key, wide.get(), reserved, data, size,
      [&](DWORD stored_type, const BYTE* bytes, std::size_t length) -> LONG {
        if (!IsStringType(stored_type))
          return DeliverValue(stored_type, bytes, length, type, data, size);
        // Whole UTF-16 units only; a stray last byte has no character.
        std::u16string text(length / 2, u'\0');
        if (!text.empty()) std::memcpy(text.data(), bytes, text.size() * sizeof(char16_t));
        const std::string narrow = Utf16ToUtf8(text);
        return DeliverValue(stored_type, reinterpret_cast<const BYTE*>(narrow.data()),
                            narrow.size(), type, data, size);
      });
}

LONG RegDeleteValueA(HKEY key, LPCSTR value_name) {
  WideName wide(value_name);
  return RegDeleteValueW(key, wide.get());
}

LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
  WideName wide(sub_key);
  return RegDeleteKeyW(key, wide.get());
}

LONG RegDeleteTreeA(HKEY key, LPCSTR sub_key) {
  WideName wide(sub_key);
  return RegDeleteTreeW(key, wide.get());
}
