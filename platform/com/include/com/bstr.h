#pragma once
// BSTR: length-prefixed UTF-16 strings with the Sys* functions, and text
// conversions between UTF-16 and UTF-8 (which also serves as the ANSI code page).
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "sys/wintypes.h"

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);
// Copies `length` characters (embedded NULs kept); a null `text` gives zeroed characters.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
BSTR SysAllocStringByteLen(const char* bytes, UINT length);
void SysFreeString(BSTR text);
// Length in characters; a null BSTR reads as empty.
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
// Replaces *target by a copy of text; FALSE when out of memory.
INT SysReAllocString(BSTR* target, const OLECHAR* text);

namespace vek::com {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// The length of a BSTR read from its prefix (a 32-bit byte count in front of
// the characters, as SysAllocString lays it out), without a call: messages
// pass through here one by one.
inline UINT BstrLength(BSTR text) {
  if (!text) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof bytes, sizeof bytes);
  return bytes / sizeof(OLECHAR);
}

// The characters of a BSTR, embedded NULs included; empty for null.
inline std::u16string_view BstrView(BSTR text) { return {text ? text : u"", BstrLength(text)}; }
BSTR AllocBstr(std::u16string_view text);
BSTR AllocBstrUtf8(std::string_view text);
inline std::string BstrToUtf8(BSTR text) { return Utf16ToUtf8(BstrView(text)); }

// One BSTR whose room is kept from one message to the next, for [in]
// arguments sent by the thousand: Resize gives `length` characters to fill,
// with the length and the closing NUL already in place, and allocates only
// when the room held so far is too small. Null when out of memory.
class BstrBuffer {
 public:
  BstrBuffer() = default;
  ~BstrBuffer() { SysFreeString(s_); }
  BstrBuffer(const BstrBuffer&) = delete;
  BstrBuffer& operator=(const BstrBuffer&) = delete;

  BSTR Resize(UINT length);

 private:
  BSTR s_ = nullptr;
  UINT room_ = 0;
};

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text) : s_(AllocBstr(text)) {}
  Bstr(const char16_t* text) : s_(text ? SysAllocString(text) : nullptr) {}
  static Bstr FromUtf8(std::string_view text) {
    Bstr b;
    b.s_ = AllocBstrUtf8(text);
    return b;
  }
  Bstr(const Bstr& o) : s_(o.s_ ? SysAllocStringLen(o.s_, SysStringLen(o.s_)) : nullptr) {}
  Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  Bstr& operator=(Bstr o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Bstr() {
    if (s_) SysFreeString(s_);
  }

  BSTR Get() const { return s_; }
  operator BSTR() const { return s_; }
  std::u16string_view View() const { return BstrView(s_); }
  std::u16string Str() const { return std::u16string(View()); }
  std::string Utf8() const { return BstrToUtf8(s_); }
  UINT Length() const { return BstrLength(s_); }
  bool Empty() const { return Length() == 0; }
  // The address for an out parameter, the string held so far freed first
  // (as ComPtr::ReleaseAndGetAddressOf). GetAddressOf does the same: a BSTR
  // out parameter is never an in/out one.
  BSTR* ReleaseAndGetAddressOf() {
    Reset();
    return &s_;
  }
  BSTR* GetAddressOf() { return ReleaseAndGetAddressOf(); }
  void Reset() {
    if (s_) SysFreeString(std::exchange(s_, nullptr));
  }
  void Attach(BSTR s) {
    Reset();
    s_ = s;
  }
  BSTR Detach() { return std::exchange(s_, nullptr); }
  // A new copy for an out parameter.
  BSTR Copy() const { return s_ ? SysAllocStringLen(s_, SysStringLen(s_)) : nullptr; }

 private:
  BSTR s_ = nullptr;
};

}  // namespace vek::com
