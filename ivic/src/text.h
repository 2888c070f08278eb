#pragma once
// Text between C callers (UTF-8, or raw bytes for instrument I/O) and the
// driver (BSTR), and the bounded copy into caller buffers.
#include <string>
#include <string_view>

#include "com/bstr.h"
#include "quvek.h"

namespace quvek {

// Fixed caller buffers of revision query, self-test, error query and error message.
inline constexpr ViInt32 kFixedBufferSize = 256;

// A null pointer becomes a null BSTR.
vek::com::Bstr Utf8ToBstr(const ViChar* text);
// One character per byte, both ways; characters above 0xFF become '?'.
vek::com::Bstr BytesToBstr(const ViChar* bytes);
std::string BstrToBytes(BSTR text);

// Copies text into destination of `size` bytes: whole with its NUL when it
// fits, else cut to at most size - 1 bytes (never inside a UTF-8 sequence)
// and a NUL. A null destination or a size below 1 receives nothing.
void CopyToCallerBuffer(ViChar* destination, std::string_view text, ViInt32 size);

// For a text of `length` bytes that was cut from a longer UTF-8 text: ends it
// before its last character when that one was not written whole.
void EndBeforeCutCharacter(ViChar* text, std::size_t length);

}  // namespace quvek
