/*
 * Decides what a memo may hold: printable ASCII without double quote or semicolon, at most
 * kMaxMemoLength characters; empty text passes.
 */
#include "trellan/MemoText.h"

namespace vek::trellan {

bool IsMemoCharacter(char32_t c) { return c >= 32 && c <= 126 && c != U'"' && c != U';'; }

bool HasOnlyMemoCharacters(std::u16string_view text) {
  for (char16_t c : text)
    if (!IsMemoCharacter(c)) return false;
  return true;
}

bool IsValidMemo(std::u16string_view text) {
  return text.size() <= kMaxMemoLength && HasOnlyMemoCharacters(text);
}

}  // namespace vek::trellan
