/*
 * Converts between the C interface's char text and BSTRs, and ends shortened text on a whole UTF-8
 * character. Text is decoded as UTF-8, while instrument bytes are widened one to one up to the
 * first NUL. Both shortening functions look for bytes of the form 10xxxxxx, which continue a
 * character.
 */
#include "text.h"

#include <cstring>

namespace quvek {

vek::com::Bstr Utf8ToBstr(const ViChar* text) {
  if (!text) return {};
  return vek::com::Bstr::FromUtf8(text);
}

vek::com::Bstr BytesToBstr(const ViChar* bytes) {
  if (!bytes) return {};
  const std::size_t length = std::strlen(bytes);
  std::u16string wide(length, u'\0');
  // Without the unsigned char cast a signed char would sign-extend, and byte 0xE9 would become
  // U+FFE9 instead of U+00E9.
  for (std::size_t i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(bytes[i]);
  return vek::com::Bstr(std::u16string_view(wide));
}

std::string BstrToBytes(BSTR text) {
  const std::u16string_view wide = vek::com::BstrView(text);
  std::string bytes(wide.size(), '\0');
  for (std::size_t i = 0; i < wide.size(); ++i) bytes[i] = wide[i] <= 0xFF ? static_cast<char>(wide[i]) : '?';
  return bytes;
}

void CopyToCallerBuffer(ViChar* destination, std::string_view text, ViInt32 size) {
  if (!destination || size < 1) return;
  std::size_t length = text.size();
  const auto room = static_cast<std::size_t>(size) - 1;
  // text[length] is the first byte dropped. With bytes 61 62 E2 82 AC and size 4, room is 3;
  // text[3] is a continuation byte, so length falls to 2 and only 61 62 is copied.
  if (length > room) {
    length = room;
    // Step back over continuation bytes so no character is left half-written.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u) --length;
  }
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
}

void EndBeforeCutCharacter(ViChar* text, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t lead = length;
  // A character is at most four bytes: its lead byte is within three of the end.
  for (std::size_t back = 0; back < 4 && lead > 0; ++back) {
    --lead;
    if ((byte(lead) & 0xC0u) != 0x80u) break;
  }
  if (lead == length || (byte(lead) & 0xC0u) == 0x80u) return;
  const unsigned char first = byte(lead);
  const std::size_t size = first < 0x80u ? 1 : (first & 0xE0u) == 0xC0u ? 2 : (first & 0xF0u) == 0xE0u ? 3 : (first & 0xF8u) == 0xF0u ? 4 : 1;
  // With 61 62 E2 82 and length 4, lead is 2 and size 3; 2 + 3 exceeds 4, so the NUL replaces E2.
  if (lead + size > length) text[lead] = '\0';
}

}  // namespace quvek
