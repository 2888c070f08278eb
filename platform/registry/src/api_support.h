#pragma once
// Argument handling shared by the W and A entry points.
#include <string_view>

#include "key_handle.h"

namespace vek::registry::detail {

inline std::u16string_view View(LPCWSTR text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

// Resolves `key` and checks that it was opened with `needed` rights.
LONG ResolveFor(HKEY key, REGSAM needed, KeyRef* ref);

// Hands a value to the caller as RegQueryValueEx does: the type when asked;
// no buffer: only the size; a short buffer: ERROR_MORE_DATA with the size
// needed; else the bytes and their size.
LONG DeliverValue(DWORD stored_type, const BYTE* bytes, std::size_t size, DWORD* type, BYTE* data,
                  DWORD* data_size);

// RegQueryValueEx up to the point where the stored value is at hand.
LONG QueryValueInto(HKEY key, LPCWSTR value_name, DWORD* reserved, BYTE* data, DWORD* size,
                    const ValueSink& sink);

bool IsStringType(DWORD type);

}  // namespace vek::registry::detail
