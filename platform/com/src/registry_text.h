#pragma once
// Reading the REG_SZ values the activation code needs.
#include <optional>
#include <string>

#include "registry/registry.h"

namespace vek::com::detail {

// The REG_SZ value `name` (null: the default value) of root\sub_key, without
// trailing NULs; nullopt when the key or value is missing or not text.
// `error` (when given) receives the registry's error, ERROR_SUCCESS when the
// key was read (the value may still be missing or not text).
std::optional<std::u16string> ReadRegString(HKEY root, const std::u16string& sub_key, const char16_t* name,
                                            LONG* error = nullptr);

}  // namespace vek::com::detail
