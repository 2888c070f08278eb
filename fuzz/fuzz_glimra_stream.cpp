// The animated indicator's property stream (a host document's bytes).
#include "fuzz_control_streams.h"
#include "property_stream.h"

// Runs the input through the shared stream check. The starting values 1, 2 and 3 differ from one
// another, so a refused stream that overwrites or swaps fields shows up in the comparison.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vek::glimra;
  PersistedProperties before;
  before.cx = 1;
  before.cy = 2;
  before.timer_rate = 3;
  vek::fuzz::CheckPropertyStream(data, size, before, LoadProperties, SaveProperties,
                                 [](const PersistedProperties& a, const PersistedProperties& b) {
                                   return a.cx == b.cx && a.cy == b.cy && a.timer_rate == b.timer_rate;
                                 });
  return 0;
}
