// The virtual load's command parsers (both command sets, every model): each
// line of the input is one message as if received.
#include <array>

#include "fuzz_support.h"
#include "vekload/virtual_load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::array<const char*, 7> kModels{"6T", "6TA", "6TL", "6TK", "VEK-Y", "8T", "8TK"};
  if (size == 0) return 0;
  vek::vekload::LoadConfig config;
  config.model = kModels[data[0] % kModels.size()];
  vek::vekload::VirtualLoad load(config);
  std::string_view rest = vek::fuzz::AsText(data + 1, size - 1);
  while (!rest.empty()) {
    std::string_view line = vek::fuzz::TakePart(rest);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    (void)load.Execute(std::string(line));
  }
  return 0;
}
