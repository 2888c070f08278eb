/*
 * Supplies the application's own message texts as a table that pairs each identifier with its
 * wording.
 */
#include "trellan/TrellanMessages.h"

#include <array>

namespace vek::trellan {
namespace {

// The size has to follow the entries: one too many doesn't compile, one too few leaves an empty
// entry at the end.
constexpr std::array<app::MESSAGETEXT, 6> kTrellanMessages{{
    {IDS_APP_TITLE, u"VEK6T Program Trellan"},
    {IDS_MODEL_NOT_DEFINED, u"Instrument model is not defined !!! \nWish to redirect you to [Instrument Preferences]?"},
    {IDS_COPY_OVER_BUDGET, u"Programs 1 to 10 hold at most 256 steps together; this copy would exceed them."},
    {IDS_VALUES_REPLACED,
     u"The file %s held values that could not be read as they stood; the program uses others in their place:"},
    {IDP_ASK_TO_SAVE, u"Save changes to %s?"},
    {IDS_UNTITLED, u"Untitled"},
}};

}  // namespace

std::span<const app::MESSAGETEXT> TrellanMessages() { return kTrellanMessages; }

}  // namespace vek::trellan
