#pragma once
// The programs keep text as UTF-16 (the wide text of their records and the
// registry); files and paths are UTF-8. Invalid sequences become U+FFFD.
#include <string>
#include <string_view>

namespace vek::app {

void AppendUtf8(std::string& out, std::u16string_view text);
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// Number texts between the two forms: ASCII widened as it is; narrowed,
// anything beyond ASCII becomes 0x7F, which no number parse accepts.
std::u16string WidenAscii(std::string_view text);
std::string NarrowAscii(std::u16string_view text);

// ASCII-only case folding, independent of the locale.
char16_t AsciiUpper(char16_t c);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace vek::app
