#include "appcommon/WideText.h"

#include "sys/utf.h"

namespace vek::app {

void AppendUtf8(std::string& out, std::u16string_view text) { sys::AppendUtf8(out, text); }
std::string ToUtf8(std::u16string_view text) { return sys::Utf16ToUtf8(text); }
std::u16string FromUtf8(std::string_view text) { return sys::Utf8ToUtf16(text); }

std::u16string WidenAscii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::string NarrowAscii(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '\x7f');
  return out;
}

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace vek::app
