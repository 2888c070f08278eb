#pragma once
// The sequence editor's own messages; the shared ones are in appcommon/Messages.h.
#include <span>
#include <string_view>

#include "appcommon/Messages.h"

namespace vek::trellan {

inline constexpr int IDS_MODEL_NOT_DEFINED = 1007;

std::span<const app::MESSAGETEXT> TrellanMessages();

// An editor message by id (own table first, then the shared one).
inline std::u16string_view LoadMessage(int id) { return app::LoadMessage(TrellanMessages(), id); }

}  // namespace vek::trellan
