#pragma once
// Turns arbitrary object names (resource strings with ':', '/', spaces, any
// length) into names that are valid for POSIX shared objects and lock files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek::sys::detail {

std::uint64_t Fnv1a64(std::string_view data);

// Lower-case hex of the low `digits` nibbles of `value`.
std::string HexToken(std::uint64_t value, std::size_t digits);

// An injective, file-name-safe form of `name` of at most `max_length`
// characters: [A-Za-z0-9.-] stay, every other byte becomes "_XX". A form that
// would be too long keeps a readable prefix and ends in "~" plus a 128-bit hash
// of the whole name ('~' never occurs in the escaped form, so both kinds of
// name cannot meet).
std::string MangleName(std::string_view name, std::size_t max_length);

// The POSIX name ("/vek-<token>-<kind>-<mangled>") of a named object in the
// current state namespace, at most `max_length` characters after the slash.
std::string PosixObjectName(std::string_view kind, std::string_view name, std::size_t max_length);
// The same in the namespace whose token is `token` (NamespaceToken()).
std::string PosixObjectName(std::string_view kind, std::string_view name, std::size_t max_length,
                            std::string_view token);

}  // namespace vek::sys::detail
