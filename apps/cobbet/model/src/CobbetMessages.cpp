/*
 * Holds the tool's own message texts and hands them out as a span over static data, which stays
 * valid while the program runs.
 */
#include "cobbet/CobbetMessages.h"

#include <array>

namespace vek::cobbet {
namespace {

// The count is written out, so a new message needs it raised.
constexpr std::array<app::MESSAGETEXT, 7> kCobbetMessages{{
    {IDS_APP_TITLE, u"VEK6T Cobbet"},
    {IDS_MEMORIES, u"Memories"},
    {IDS_UPLOAD, u"Upload"},
    {IDS_DOWNLOAD, u"Download"},
    {IDS_UPLOAD_CAPTION, u"Upload (PC --> VEK6T)"},
    {IDS_DOWNLOAD_CAPTION, u"Download (VEK6T --> PC)"},
    {IDS_WRONG_MODEL,
     u"Wrong model was detected. This program works with QUELMOR VEK-6T/6TA series only."},
}};

}  // namespace

std::span<const app::MESSAGETEXT> CobbetMessages() { return kCobbetMessages; }

}  // namespace vek::cobbet
