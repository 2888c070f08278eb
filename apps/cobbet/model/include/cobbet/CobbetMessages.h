#pragma once
// The setup-memory tool's own messages; the shared ones are in appcommon/Messages.h.
#include <span>
#include <string_view>

#include "appcommon/Messages.h"

namespace vek::cobbet {

inline constexpr int IDS_APP_TITLE = 128;
inline constexpr int IDS_MEMORIES = 201;          // the tree's root
inline constexpr int IDS_UPLOAD = 202;            // the transfer button
inline constexpr int IDS_DOWNLOAD = 203;
inline constexpr int IDS_UPLOAD_CAPTION = 204;    // the transfer dialog's caption
inline constexpr int IDS_DOWNLOAD_CAPTION = 205;
inline constexpr int IDS_WRONG_MODEL = 1007;

std::span<const app::MESSAGETEXT> CobbetMessages();

// A tool message by id (own table first, then the shared one).
inline std::u16string_view LoadMessage(int id) { return app::LoadMessage(CobbetMessages(), id); }

}  // namespace vek::cobbet
