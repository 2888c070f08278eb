// The registry-settings control's property stream (a host document's bytes).
#include "fuzz_control_streams.h"
#include "property_stream.h"

// Hands the property stream's load, save and compare steps to the shared CheckPropertyStream, with
// a recognisable starting state.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vek::tabrel;
  PersistedProperties before;
  before.vendor = u"before";
  before.app_name = std::nullopt;
  vek::fuzz::CheckPropertyStream(
      data, size, before, LoadProperties,
      [](IStream* stream, const PersistedProperties& p) {
        const HRESULT hr = SaveProperties(stream, p);
        // The size is compared only after a successful save, as a failed one may have written just
        // a part.
        if (SUCCEEDED(hr) && vek::com::MemoryStreamBytes(stream).size() != SavedSize(p))
          vek::fuzz::Found("the saved size differs from the announced one");
        return hr;
      },
      [](const PersistedProperties& a, const PersistedProperties& b) {
        // An absent app_name differs from an empty one here.
        return a.cx == b.cx && a.cy == b.cy && a.branch == b.branch && a.vendor == b.vendor &&
               a.app_name == b.app_name;
      });
  return 0;
}
