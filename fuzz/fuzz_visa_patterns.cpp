// FindRsrc search expressions: the expression, a line break, then the name.
#include "fuzz_support.h"
#include "pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = vek::fuzz::AsText(data, size);
  const std::string_view expr = vek::fuzz::TakePart(rest);
  auto pattern = vek::visa::VisaPattern::Compile(expr);
  if (!pattern) return 0;
  (void)pattern->Matches(rest);
  (void)pattern->Matches(expr);
  return 0;
}
