#pragma once
// A control's persisted property stream, as a host hands it to Load: a
// refused stream leaves every property as it was, an accepted one saves and
// loads back to the same properties.
#include <cstdint>
#include <vector>

#include "com/comptr.h"
#include "com/stream.h"
#include "fuzz_support.h"

namespace vek::fuzz {

template <class Properties, class Load, class Save, class Same>
void CheckPropertyStream(const std::uint8_t* data, std::size_t size, const Properties& before, Load load, Save save,
                         Same same) {
  com::ComPtr<IStream> stream;
  if (FAILED(com::CreateMemoryStream(std::vector<BYTE>(data, data + size), stream.ReleaseAndGetAddressOf()))) return;
  Properties loaded = before;
  if (FAILED(load(stream.Get(), &loaded))) {
    if (!same(loaded, before)) Found("a refused stream changed the properties");
    return;
  }
  com::ComPtr<IStream> saved;
  if (FAILED(com::CreateMemoryStream({}, saved.ReleaseAndGetAddressOf()))) return;
  if (FAILED(save(saved.Get(), loaded))) Found("loaded properties do not save");
  const std::vector<BYTE> bytes = com::MemoryStreamBytes(saved.Get());
  com::ComPtr<IStream> reread;
  if (FAILED(com::CreateMemoryStream(bytes, reread.ReleaseAndGetAddressOf()))) return;
  Properties again = before;
  if (FAILED(load(reread.Get(), &again)) || !same(again, loaded)) Found("saved properties do not load back");
}

}  // namespace vek::fuzz
