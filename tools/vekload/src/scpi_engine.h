#pragma once
// Runs one SCPI message against the instrument.
#include <optional>
#include <string>
#include <string_view>

#include "instrument.h"

namespace vek::vekload::detail {

// The replies of the message's queries joined with ';' (without the final
// LF), or nullopt when the message asked nothing (or every query failed).
std::optional<std::string> ExecuteScpi(Instrument& inst, std::string_view message);

}  // namespace vek::vekload::detail
