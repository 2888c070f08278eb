#include "text/xml_text_check.h"

namespace vek::text {

namespace {

std::string HexByte(unsigned char c) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[c >> 4] + kDigits[c & 15];
}

// Length of the well-formed UTF-8 sequence at text[i] (i at a byte >= 0x80),
// or 0: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

// The bytes shown for a sequence that is not UTF-8: the lead and what
// continuation bytes that follow it (at most four in all).
std::string BadBytes(std::string_view text, std::size_t i) {
  std::string shown = HexByte(static_cast<unsigned char>(text[i]));
  for (std::size_t k = i + 1; k < text.size() && k < i + 4; ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    if (c < 0x80 || c >= 0xC0) break;
    shown += " " + HexByte(c);
  }
  return shown;
}

}  // namespace

bool FindUnreadableXmlText(std::string_view text, std::size_t& offset, std::string& what) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = Utf8SequenceAt(text, i);
      if (length == 0) {
        offset = i;
        what = "bytes that are not UTF-8 text (" + BadBytes(text, i) + ")";
        return true;
      }
      i += length - 1;
      continue;
    }
    if (c != '&' || i + 2 >= text.size() || text[i + 1] != '#') continue;
    // A character reference: decimal or hexadecimal digits up to ';'. A
    // form that is not one is left to the parser.
    const bool hex = text[i + 2] == 'x';
    std::size_t k = i + (hex ? 3 : 2);
    unsigned long value = 0;
    std::size_t digits = 0;
    for (; k < text.size(); ++k, ++digits) {
      const char d = text[k];
      int v = -1;
      if (d >= '0' && d <= '9')
        v = d - '0';
      else if (hex && d >= 'a' && d <= 'f')
        v = d - 'a' + 10;
      else if (hex && d >= 'A' && d <= 'F')
        v = d - 'A' + 10;
      if (v < 0) break;
      if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + static_cast<unsigned long>(v);
    }
    if (digits == 0 || k >= text.size() || text[k] != ';') continue;
    const std::string reference(text.substr(i, k + 1 - i));
    if (value == 0) {
      offset = i;
      what = "the character reference " + reference + " stands for U+0000, which no document can hold";
      return true;
    }
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
      offset = i;
      what = "the character reference " + reference + " stands for no character";
      return true;
    }
    i = k;
  }
  return false;
}

}  // namespace vek::text
