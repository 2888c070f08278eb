#pragma once
// What a program memo may hold: at most 11 characters, each from 32 to 126
// except the double quote and the semicolon. Checked on every key and again
// when the page is saved, so pasted text cannot slip past the key filter.
#include <cstddef>
#include <string_view>

namespace vek::trellan {

inline constexpr std::size_t kMaxMemoLength = 11;

bool IsMemoCharacter(char32_t c);
// Every character allowed (any length).
bool HasOnlyMemoCharacters(std::u16string_view text);
// Allowed characters and at most kMaxMemoLength of them.
bool IsValidMemo(std::u16string_view text);

}  // namespace vek::trellan
