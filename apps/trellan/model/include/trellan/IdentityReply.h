#pragma once
// The fields of the instrument's "*IDN?" reply: "QUELMOR,<model>,<serial>,<firmware>".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vek::trellan {

// Longest field kept; a longer field is cut to its first characters.
inline constexpr std::size_t kMaxIdentityField = 15;

struct IDENTITYFIELDS {
  std::u16string Model;
  std::u16string Serial;
  std::u16string Firmware;
};

// The three fields after the maker "QUELMOR," (case as written): the model
// and serial number end at the next comma, the firmware at the line end. Each
// must hold at least one character; otherwise, or without the maker, nothing.
std::optional<IDENTITYFIELDS> SplitIdentityReply(std::u16string_view reply);

}  // namespace vek::trellan
