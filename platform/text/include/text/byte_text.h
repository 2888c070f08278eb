#pragma once
// Text of one byte per character (instrument messages, number texts) and
// UTF-16: each byte widens to the character of the same code; narrowing keeps
// the characters up to a limit and puts a replacement for any above it.
#include <string>
#include <string_view>

namespace vek::text {

std::u16string WidenBytes(std::string_view bytes);
// Writes bytes.size() characters at out.
void WidenBytesTo(char16_t* out, std::string_view bytes);
// The same; true when every byte was ASCII (below 0x80).
bool WidenAsciiTo(char16_t* out, std::string_view bytes);
// True when every byte is ASCII (below 0x80).
bool IsAscii(std::string_view bytes);
std::string NarrowBytes(std::u16string_view text, char16_t highest, char replacement);
// The same into `out`, replacing what it held (its room is reused).
void NarrowBytesTo(std::string& out, std::u16string_view text, char16_t highest, char replacement);

}  // namespace vek::text
