#pragma once
// The control's persisted data in a stream (little-endian): the data version
// 0x00010000, the extent (width and height in HIMETRIC), then TimerRate.
// Data that ends after the extent holds no rate, which then takes its default.
#include "com/stream.h"
#include "glimra_core.h"

namespace vek::glimra {

inline constexpr DWORD kDataVersion = 0x00010000;
// The frame's natural size, 101 x 11 pixels, in HIMETRIC at 96 dpi.
inline constexpr ULONG kDefaultCx = 2672;
inline constexpr ULONG kDefaultCy = 291;

struct PersistedProperties {
  ULONG cx = kDefaultCx;
  ULONG cy = kDefaultCy;
  LONG timer_rate = kDefaultTimerRate;
};

inline constexpr ULONG kSavedSize = 16;

HRESULT SaveProperties(IStream* stream, const PersistedProperties& properties);
// On any fault (a newer version, a short extent, a partial or out-of-range
// rate) *properties is left as it was and an error is returned.
HRESULT LoadProperties(IStream* stream, PersistedProperties* properties);

}  // namespace vek::glimra
