/*
 * Converts between UTF-16 text and byte strings, and compares text without regard to ASCII case.
 */
#include "appcommon/WideText.h"

#include "sys/utf.h"
#include "text/byte_text.h"

namespace vek::app {

void AppendUtf8(std::string& out, std::u16string_view text) { sys::AppendUtf8(out, text); }
std::string ToUtf8(std::u16string_view text) { return sys::Utf16ToUtf8(text); }
std::u16string FromUtf8(std::string_view text) { return sys::Utf8ToUtf16(text); }

std::u16string WidenAscii(std::string_view text) { return vek::text::WidenBytes(text); }
std::string NarrowAscii(std::u16string_view text) { return vek::text::NarrowBytes(text, 0x7F, '\x7f'); }

// Letters outside a to z come back unchanged, so accented capitals and small letters stay
// different.
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  // Equal sizes also keep the index into b within range.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace vek::app
