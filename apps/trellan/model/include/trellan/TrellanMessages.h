#pragma once
// The sequence editor's own messages; the shared ones are in appcommon/Messages.h.
#include <span>
#include <string_view>

#include "appcommon/Messages.h"

namespace vek::trellan {

inline constexpr int IDS_MODEL_NOT_DEFINED = 1007;
// The editor's own additions.
using app::IDS_TRANSFER_RUNNING;
inline constexpr int IDS_COPY_OVER_BUDGET = 1091;
inline constexpr int IDS_VALUES_REPLACED = 1092;  // "%s" is the path; the values follow, one a line
// The framework's question before changes are discarded; "%s" is the title.
inline constexpr int IDP_ASK_TO_SAVE = 0xF002;
inline constexpr int IDS_UNTITLED = 0xEF03;
inline constexpr int IDS_APP_TITLE = 128;

std::span<const app::MESSAGETEXT> TrellanMessages();

// An editor message by id (own table first, then the shared one).
inline std::u16string_view LoadMessage(int id) { return app::LoadMessage(TrellanMessages(), id); }

}  // namespace vek::trellan
