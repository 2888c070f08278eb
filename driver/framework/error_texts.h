#pragma once
// The driver's code texts: the IVI-COM table (VISA COM codes take the VISA
// library's own table), the fallback texts of each code group, and the
// legacy instrument's error texts.
#include <span>
#include <string_view>

#include "com/hresult.h"

struct ERROR_TEXT_ENTRY {
  HRESULT Code;
  std::u16string_view Text;
};

std::span<const ERROR_TEXT_ENTRY> IviErrorTexts();

// The group of a code: its low 12 bits cleared and the top bit set, so a
// warning falls in the group of the matching error.
constexpr unsigned ErrorGroup(HRESULT hr) { return (static_cast<unsigned>(hr) & ~0xFFFu) | 0x80000000u; }

// The table text of a code, or its group's fallback text (before "%s" is
// filled). Driver-specific codes (0x80044000) with a message of their own use
// that message instead; the reporter decides.
std::u16string_view LookupErrorText(HRESULT hr);

// The older command set's text for an error number; "unknown error" when not listed.
std::u16string_view LegacyErrorText(long number);
