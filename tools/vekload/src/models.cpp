/*
 * Keeps the models, unit ratings and soft-start times in constant tables and searches them in
 * order. FindModel returns a pointer into its table, which lives as long as the program and is not
 * to be freed; the ratings are returned by value. A failed lookup shows as a null pointer, NaN
 * fields or nullopt, depending on the function.
 */
#include "models.h"

#include <array>
#include <cmath>
#include <limits>

#include "number_text.h"

namespace vek::vekload::detail {
namespace {

// Sets one bit per program number, both ends included: Programs(1, 3) is binary 1110, or 14.
// Numbers must stay below the bit width of unsigned.
constexpr unsigned Programs(int first, int last) {
  unsigned mask = 0;
  for (int n = first; n <= last; ++n) mask |= 1u << n;
  return mask;
}

// FindModel reaches the frame by its position, index 4, so rows may not be inserted or moved
// before it.
constexpr std::array<ModelTraits, 7> kModels{{
    {"6T", k6T, Dialect::kScpi, Layout::kSingle, "VEK", "T", 126, Programs(1, 11), 11, 0, 99, 0, 99, true},
    {"6TA", k6TA, Dialect::kScpi, Layout::kSingle, "VEK", "TA", 506, Programs(1, 11), 11, 0, 99, 0, 99, true},
    {"6TL", k6TL, Dialect::kScpi, Layout::kSingle, "VEK", "TL", 126, Programs(1, 11), 11, 0, 99, 0, 99, true},
    {"6TK", k6TK, Dialect::kScpi, Layout::kSingle, "VEK", "TK", 256, Programs(1, 11), 11, 0, 99, 0, 99, true},
    {"VEK-Y", kFrame, Dialect::kScpi, Layout::kFrame, "VEK-", "Q", 20, Programs(11, 11), 11, 0, 3, 0, 3, false},
    {"8T", k8T, Dialect::kLegacy, Layout::kSixteen, "VEK", "T", 448, Programs(1, 8) | Programs(16, 16), 8, 0, 54, 1, 54, true},
    {"8TK", k8TK, Dialect::kLegacy, Layout::kSixteen, "VEK", "TK", 448, Programs(1, 8) | Programs(16, 16), 8, 0, 54, 1, 54, true},
}};

struct LegacyRow {
  int number;
  double current_8t, current_8tk, power, conductance_8t, conductance_8tk;
};

constexpr std::array<LegacyRow, 4> kLegacyUnits{{
    {118, 30, 7.5, 150, 10, 0.625},
    {228, 60, 15, 300, 20, 1.25},
    {448, 120, 30, 600, 40, 2.5},
    {748, 200, 50, 1000, 66, 4.17},
}};

struct FrameRow {
  int number;
  UnitRatings ratings;
};

constexpr std::array<FrameRow, 2> kFrameUnits{{
    {60, {15, 75, 150, 10, 1.2, 0.3}},
    {110, {30, 150, 150, 20, 2.4, 0.3}},
}};

constexpr std::array<double, 8> kSoftStart{0.0001, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1};

}  // namespace

const ModelTraits* FindModel(std::string_view key) {
  const std::string upper = ToUpper(key);
  if (upper == "Y" || upper == "VEKY" || upper == "VEK-Y") return &kModels[4];
  for (const auto& model : kModels)
    if (upper == model.key) return &model;
  return nullptr;
}

// The voltage depends on the model alone, so it is filled in even for an unknown number. Slew and
// soft-start limits are NaN in either case; test them with isnan, as NaN compares unequal even to
// itself.
UnitRatings LegacyUnitRatings(unsigned model_bit, int model_number) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const bool tk = model_bit == k8TK;
  for (const auto& row : kLegacyUnits) {
    if (row.number != model_number) continue;
    return {tk ? row.current_8tk : row.current_8t, row.power, tk ? 500.0 : 120.0,
            tk ? row.conductance_8tk : row.conductance_8t, nan, nan};
  }
  return {nan, nan, tk ? 500.0 : 120.0, nan, nan, nan};
}

std::optional<UnitRatings> FrameUnitRatings(int model_number) {
  for (const auto& row : kFrameUnits)
    if (row.number == model_number) return row.ratings;
  return std::nullopt;
}

double LegacySoftStartTime(int index) {
  // An index outside the table, negative ones included, gives the longest time, 0.1.
  if (index < 0 || index >= static_cast<int>(kSoftStart.size())) return kSoftStart.back();
  return kSoftStart[static_cast<std::size_t>(index)];
}

// Picks the nearest table time; a tie keeps the lower index. For 0.003 the distance to 0.002 is
// 0.001 and to 0.005 is 0.002, so the result is 2.
int LegacySoftStartIndex(double seconds) {
  int best = 0;
  for (std::size_t i = 0; i < kSoftStart.size(); ++i)
    if (std::fabs(kSoftStart[i] - seconds) < std::fabs(kSoftStart[static_cast<std::size_t>(best)] - seconds))
      best = static_cast<int>(i);
  return best;
}

}  // namespace vek::vekload::detail
