#pragma once
// UTF-8 <-> UTF-16 for the whole suite (files and paths are UTF-8, COM text,
// registry names and the programs' records UTF-16). Invalid input never
// fails: a bad UTF-8 byte or an unpaired surrogate becomes U+FFFD; NUL
// characters pass through like any other.
#include <string>
#include <string_view>

namespace vek::sys {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
void AppendUtf8(std::string& out, std::u16string_view text);

}  // namespace vek::sys
