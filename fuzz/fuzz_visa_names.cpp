// VISA resource names: whatever parses has a canonical form that parses back
// to itself (the name FindRsrc lists and a session reports must open again).
#include "fuzz_support.h"
#include "resource_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vek::visa;
  const ParsedName parsed = ParseResourceName(vek::fuzz::AsText(data, size));
  if (parsed.status != ParseStatus::kOk) return 0;
  const ParsedName again = ParseResourceName(parsed.address.canonical);
  if (again.status != ParseStatus::kOk) vek::fuzz::Found("canonical name does not parse");
  if (again.address.canonical != parsed.address.canonical) vek::fuzz::Found("canonical name changes");
  (void)InterfaceTypeOf(parsed.address.kind);
  return 0;
}
