/*
 * Checks UTF-16 text for characters XML cannot carry, or strips them in place; both walks step by
 * the unit count one classifier returns.
 */
#include "appcommon/XmlText.h"

#include "text/xml_text_check.h"

#include <string>

namespace vek::app {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Units of the XML character starting at text[i], or 0 when none starts there.
std::size_t XmlCharacterAt(std::u16string_view text, std::size_t i) {
  const char16_t c = text[i];
  if (c == u'\t' || c == u'\n' || c == u'\r') return 1;
  // A low surrogate met here is unpaired, since callers step over a whole pair at once.
  if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || IsLowSurrogate(c)) return 0;
  if (!IsHighSurrogate(c)) return 1;
  // D83D DE00 gives 2; D83D at the end or before 'A' gives 0.
  return i + 1 < text.size() && IsLowSurrogate(text[i + 1]) ? 2 : 0;
}

}  // namespace

bool IsXmlText(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = XmlCharacterAt(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t DropNonXmlCharacters(std::u16string& text) {
  std::size_t kept = 0, dropped = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = XmlCharacterAt(text, i);
    if (n == 0) {
      ++dropped;
      // Skips one unit only, so the unit after a lone high surrogate is judged afresh.
      ++i;
      continue;
    }
    // kept never passes i, so no unread unit is overwritten.
    for (std::size_t k = 0; k < n; ++k) text[kept++] = text[i++];
  }
  text.resize(kept);
  return dropped;
}

bool FindUnreadableText(std::string_view text, std::size_t& offset, std::string& what) {
  return text::FindUnreadableXmlText(text, offset, what);
}

}  // namespace vek::app
