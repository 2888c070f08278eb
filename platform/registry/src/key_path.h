#pragma once
// Sub-key paths: backslash-separated key names below a key.
#include <string_view>

#include "hive.h"

namespace vek::registry::detail {

constexpr std::size_t kMaxKeyNameLength = 255;      // characters per key name
constexpr std::size_t kMaxValueNameLength = 16383;  // characters per value name

// Splits `text` into key names. A path may not start with a backslash
// (ERROR_BAD_PATHNAME); empty names between backslashes are skipped; a name
// longer than the registry allows gives ERROR_INVALID_PARAMETER.
LONG ParsePath(std::u16string_view text, Components* components);

}  // namespace vek::registry::detail
