/*
 * Packs the properties into one fixed buffer for a single write, and unpacks them into a local
 * copy that reaches the caller only when every check has passed.
 */
#include "property_stream.h"

#include <cstdint>

namespace vek::glimra {
namespace {

void Put(std::uint8_t* out, std::uint32_t v) {
  // Shifting gives the same byte order on any host: 0x00010000 is stored as 00 00 01 00.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t Get(const std::uint8_t* in) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{in[i]} << (8 * i);
  return v;
}

}  // namespace

HRESULT SaveProperties(IStream* stream, const PersistedProperties& p) {
  if (!stream) return E_POINTER;
  std::uint8_t bytes[kSavedSize];
  Put(bytes, kDataVersion);
  Put(bytes + 4, p.cx);
  Put(bytes + 8, p.cy);
  Put(bytes + 12, static_cast<std::uint32_t>(p.timer_rate));
  ULONG written = 0;
  const HRESULT hr = stream->Write(bytes, sizeof bytes, &written);
  if (FAILED(hr)) return hr;
  return written == sizeof bytes ? S_OK : STG_E_READFAULT;
}

HRESULT LoadProperties(IStream* stream, PersistedProperties* properties) {
  if (!stream || !properties) return E_POINTER;
  std::uint8_t bytes[kSavedSize] = {};
  ULONG read = 0;
  if (FAILED(stream->Read(bytes, sizeof bytes, &read))) return STG_E_READFAULT;
  // Twelve bytes, the version and the extent, are the least that can be read.
  if (read < 12) return STG_E_READFAULT;
  if (Get(bytes) > kDataVersion) return E_FAIL;
  PersistedProperties p;
  p.cx = Get(bytes + 4);
  p.cy = Get(bytes + 8);
  // Sixteen bytes include the rate, exactly 12 keep the default of 1000, and 13 to 15 are refused.
  if (read == kSavedSize) {
    p.timer_rate = static_cast<LONG>(Get(bytes + 12));
    if (!GlimraCore::ValidRate(p.timer_rate)) return STG_E_READFAULT;
  } else if (read != 12) {
    return STG_E_READFAULT;  // a rate cut short
  }
  *properties = p;
  return S_OK;
}

}  // namespace vek::glimra
