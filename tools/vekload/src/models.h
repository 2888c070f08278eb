#pragma once
// The family's models as data: dialect, channel layout, naming, program and
// memory numbers, and the rating tables of the units with fixed ratings.
#include <optional>
#include <string_view>

namespace vek::vekload::detail {

enum class Dialect { kScpi, kLegacy };
enum class Layout { kSingle, kFrame, kSixteen };

// Bits naming models in command tables.
enum ModelBit : unsigned {
  k6T = 1u << 0,
  k6TA = 1u << 1,
  k6TL = 1u << 2,
  k6TK = 1u << 3,
  kFrame = 1u << 4,
  k8T = 1u << 5,
  k8TK = 1u << 6,
  kAllScpi = k6T | k6TA | k6TL | k6TK | kFrame,
  kSingleScpi = k6T | k6TA | k6TL | k6TK,
  kResponsePair = k6TL | k6TK,
  kResponseCode = k6T | k6TA | kFrame,
};

struct ModelTraits {
  std::string_view key;          // "6TA"
  unsigned bit;                  // ModelBit
  Dialect dialect;
  Layout layout;
  std::string_view name_prefix;  // model name = prefix + number + suffix
  std::string_view name_suffix;
  int default_number;
  unsigned programs;             // bit n set: program n exists
  int fast_program;              // number of the fast program
  int recall_first, recall_last; // setup memory numbers
  int store_first, store_last;
  bool constant_power;           // CP accepted as a function
};

// Case is ignored; the frame answers to "VEK-Y", "VEKY" and "Y".
const ModelTraits* FindModel(std::string_view key);

// Full-scale values of one unit; NaN where unknown.
struct UnitRatings {
  double current;
  double power;
  double voltage;
  double conductance;
  double slew_max;
  double soft_start_max;
};

// The 8T and 8TK units by model number (NaN ratings for an unknown number).
UnitRatings LegacyUnitRatings(unsigned model_bit, int model_number);
// The units that sit in the frame's slots (60 and 110).
std::optional<UnitRatings> FrameUnitRatings(int model_number);

// Soft-start and rise/fall times of the older set, by index 0 to 7.
double LegacySoftStartTime(int index);
int LegacySoftStartIndex(double seconds);

}  // namespace vek::vekload::detail
