#pragma once
// The setup-memory tool's own messages; the shared ones are in appcommon/Messages.h.
#include <span>
#include <string_view>

#include "appcommon/Messages.h"

namespace vek::cobbet {

inline constexpr int IDS_WRONG_MODEL = 1007;

std::span<const app::MESSAGETEXT> CobbetMessages();

// A tool message by id (own table first, then the shared one).
inline std::u16string_view LoadMessage(int id) { return app::LoadMessage(CobbetMessages(), id); }

}  // namespace vek::cobbet
