#include "trellan/TrellanMessages.h"

#include <array>

namespace vek::trellan {
namespace {

constexpr std::array<app::MESSAGETEXT, 1> kTrellanMessages{{
    {IDS_MODEL_NOT_DEFINED,
     u"Instrument model is not defined !!! \nWish to redirect you to [Instrument Preferences]?"},
}};

}  // namespace

std::span<const app::MESSAGETEXT> TrellanMessages() { return kTrellanMessages; }

}  // namespace vek::trellan
