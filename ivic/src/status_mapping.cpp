#include "status_mapping.h"

#include <cstdint>

namespace quvek {
namespace {

constexpr std::uint32_t kVisaError = 0xBFFF0000u;
constexpr std::uint32_t kIviError = 0xBFFA0000u;
constexpr std::uint32_t kVisaWarning = 0x3FFF0000u;
constexpr std::uint32_t kIviWarning = 0x3FFA0000u;

struct FamilyRule {
  std::uint32_t mask;
  std::uint32_t match;
  bool visa;            // VISA base, else IVI
  std::uint32_t keep;   // bits of the value carried over
};

// First match decides: the driver's VISA codes, its IVI codes, a status that
// is already a VISA one, then everything else into the IVI range.
constexpr FamilyRule kRules[] = {
    {0x0FFFFF00u, 0x00040000u, true, 0xFFFFu},
    {0x0FFFFF00u, 0x00047000u, false, 0xFFu},
    {0x0FFF0000u, 0x0FFF0000u, true, 0xFFFFu},
    {0x00000000u, 0x00000000u, false, 0xFFFFu},
};

}  // namespace

ViStatus HResultToViStatus(HRESULT hr) {
  if (hr == 0) return VI_SUCCESS;
  const auto value = static_cast<std::uint32_t>(hr);
  const bool failure = hr < 0;
  for (const FamilyRule& rule : kRules) {
    if ((value & rule.mask) != rule.match) continue;
    const std::uint32_t base = rule.visa ? (failure ? kVisaError : kVisaWarning) : (failure ? kIviError : kIviWarning);
    return static_cast<ViStatus>(base | (value & rule.keep));
  }
  return static_cast<ViStatus>(kIviError);  // not reached: the last rule matches everything
}

}  // namespace quvek
