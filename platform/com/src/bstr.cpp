/*
 * Allocates and frees length-prefixed strings. A BSTR points just past its 4-byte count, so the
 * allocation, length and free functions step back by that prefix to reach the block. The Sys
 * functions and the Alloc helpers build on AllocBytes, which writes both the prefix and the
 * terminator. BstrBuffer keeps one such block and reuses it for strings of differing length.
 */
#include "com/bstr.h"

#include "sys/utf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

// Layout as on Windows: a 32-bit byte count, the characters, then a NUL.
namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);

BSTR AllocBytes(std::size_t bytes) {
  // The byte count must fit the 32-bit prefix; the margin of 16 also covers the 7 bytes added
  // below for prefix and terminator.
  if (bytes > std::numeric_limits<std::uint32_t>::max() - 16) return nullptr;
  // The extra byte is for odd byte lengths: with 3 bytes of data, offsets 3 to 5 are zero, so the
  // character at offset 4 is still a whole NUL.
  auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR) + 1));
  if (!block) return nullptr;
  auto count = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &count, kPrefix);
  std::memset(block + kPrefix + bytes, 0, sizeof(OLECHAR) + 1);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

void SetByteCount(BSTR text, std::uint32_t count) {
  std::memcpy(reinterpret_cast<char*>(text) - kPrefix, &count, kPrefix);
}

std::uint32_t ByteCount(BSTR text) {
  std::uint32_t count;
  std::memcpy(&count, reinterpret_cast<char*>(text) - kPrefix, kPrefix);
  return count;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  std::size_t n = std::char_traits<char16_t>::length(text);
  return SysAllocStringLen(text, static_cast<UINT>(n));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  BSTR s = AllocBytes(std::size_t{length} * sizeof(OLECHAR));
  if (!s) return nullptr;
  // Null text is allowed and gives `length` zero characters for the caller to fill in.
  if (text)
    std::memcpy(s, text, std::size_t{length} * sizeof(OLECHAR));
  else
    std::memset(s, 0, std::size_t{length} * sizeof(OLECHAR));
  return s;
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) {
  BSTR s = AllocBytes(length);
  if (!s) return nullptr;
  if (bytes)
    std::memcpy(s, bytes, length);
  else
    std::memset(s, 0, length);
  return s;
}

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<char*>(text) - kPrefix);
}

UINT SysStringLen(BSTR text) { return vek::com::BstrLength(text); }

UINT SysStringByteLen(BSTR text) { return text ? ByteCount(text) : 0; }

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return FALSE;
  // Copied before the old string is freed, since `text` may point into it, and so that a failed
  // allocation leaves `*target` intact. Null text becomes an empty string.
  BSTR copy = SysAllocString(text ? text : u"");
  if (!copy) return FALSE;
  SysFreeString(*target);
  *target = copy;
  return TRUE;
}

namespace vek::com {

BSTR BstrBuffer::Resize(UINT length) {
  // Growing drops the old contents. From empty, Resize(100) makes room for 164 characters;
  // Resize(150) then reuses the block, and Resize(165) replaces it.
  if (!s_ || length > room_) {
    SysFreeString(std::exchange(s_, nullptr));
    room_ = 0;
    // Some room beyond the first message, so that slightly longer ones fit.
    const UINT room = length > std::numeric_limits<UINT>::max() / 2 - 64 ? length : length + 64;
    s_ = AllocBytes(std::size_t{room} * sizeof(OLECHAR));
    if (!s_) return nullptr;
    room_ = room;
  }
  const std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
  // The prefix records the length asked for, not the room, so length queries see only the current
  // string.
  SetByteCount(s_, static_cast<std::uint32_t>(bytes));
  std::memset(reinterpret_cast<char*>(s_) + bytes, 0, sizeof(OLECHAR) + 1);
  return s_;
}

std::u16string Utf8ToUtf16(std::string_view text) { return sys::Utf8ToUtf16(text); }
std::string Utf16ToUtf8(std::u16string_view text) { return sys::Utf16ToUtf8(text); }

BSTR AllocBstr(std::u16string_view text) {
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

BSTR AllocBstrUtf8(std::string_view text) { return AllocBstr(Utf8ToUtf16(text)); }

}  // namespace vek::com
