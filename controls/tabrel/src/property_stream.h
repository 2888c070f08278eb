#pragma once
// The control's persisted properties and their byte layout in a stream:
// version, extent, then Branch, Vendor and AppName as typed values
// (little-endian throughout).
#include <optional>
#include <string>

#include "com/stream.h"

namespace vek::tabrel {

inline constexpr DWORD kStreamVersion = 0x00000700;
inline constexpr ULONG kDefaultExtent = 847;  // 32 pixels in HIMETRIC at 96 dpi
inline constexpr LONG kDefaultBranch = 0;
inline constexpr std::u16string_view kDefaultVendor = u"Quelmor";
inline constexpr std::u16string_view kDefaultAppName = u"Your App Name\\1.0";

struct PersistedProperties {
  ULONG cx = kDefaultExtent;
  ULONG cy = kDefaultExtent;
  LONG branch = kDefaultBranch;
  std::optional<std::u16string> vendor = std::u16string(kDefaultVendor);  // nullopt: null string
  std::optional<std::u16string> app_name = std::u16string(kDefaultAppName);
};

HRESULT SaveProperties(IStream* stream, const PersistedProperties& properties);
// Reads the whole layout into *properties; on any fault (newer version, wrong
// type tag, a length that is odd, too large, past the end or without its
// terminating NUL, a short stream) *properties is left as it was and an error
// is returned.
HRESULT LoadProperties(IStream* stream, PersistedProperties* properties);
// The stream size SaveProperties writes.
ULONGLONG SavedSize(const PersistedProperties& properties);

}  // namespace vek::tabrel
