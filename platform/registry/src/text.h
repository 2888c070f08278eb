#pragma once
// Text helpers of the registry: UTF-8 <-> UTF-16 for the A functions, and the
// case folding under which key and value names compare.
#include <string>
#include <string_view>

#include "sys/utf.h"

namespace vek::registry::detail {

using sys::Utf16ToUtf8;
using sys::Utf8ToUtf16;

// Names as stored: the exact UTF-16 code units (little-endian bytes) and the
// folded form (big-endian, so byte order sorts like code units). Folding is
// simple one-to-one: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic
// capitals map to their small letters; everything else stays.
std::string NameBytes(std::u16string_view name);
std::u16string NameFromBytes(const void* bytes, std::size_t size);
std::string FoldedBytes(std::u16string_view name);
void AppendFolded(std::string* bytes, std::u16string_view name);

}  // namespace vek::registry::detail
