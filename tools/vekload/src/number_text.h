#pragma once
// Numbers on the wire, independent of the process locale. The virtual load
// keeps this copy apart from platform/text on purpose: it stands for the
// instrument, so the suite's own number parsing and formatting are tested
// against an independent reading of the wire, and it builds on nothing of
// the project.
#include <optional>
#include <string>
#include <string_view>

namespace vek::vekload::detail {

std::string FormatFixed(double value, int decimals);
std::string FormatShortest(double value);
std::string FormatInt(long long value);

// Whole text must be a decimal number (an optional sign, blanks around).
std::optional<double> ParseReal(std::string_view text);
// A number that is whole after rounding to the nearest integer.
std::optional<long long> ParseInt(std::string_view text);

std::string_view Trim(std::string_view text);
std::string ToUpper(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace vek::vekload::detail
