/*
 * Builds a GUID from sixteen random bytes, fixes its version and variant bits, and writes it as
 * text in braces.
 */
#include "cobbet/NewGuid.h"

#include <array>
#include <cstdint>
#include <random>

#include "text/number_text.h"
#include "appcommon/WideText.h"

namespace vek::cobbet {

std::u16string NewGuidString() {
  std::random_device source;
  std::array<std::uint8_t, 16> bytes{};
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(source() & 0xFFu);
  // The high four bits become 4: 0xFF turns into 0x4F.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0Fu) | 0x40u);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3Fu) | 0x80u);  // variant
  std::string text = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before these bytes give groups of 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text::AppendHex(text, bytes[i], 2, true);
  }
  text += '}';
  return app::WidenAscii(text);
}

}  // namespace vek::cobbet
