#include "cobbet/CobbetMessages.h"

#include <array>

namespace vek::cobbet {
namespace {

constexpr std::array<app::MESSAGETEXT, 1> kCobbetMessages{{
    {IDS_WRONG_MODEL,
     u"Wrong model was detected. This program works with QUELMOR VEK-6T/6TA series only."},
}};

}  // namespace

std::span<const app::MESSAGETEXT> CobbetMessages() { return kCobbetMessages; }

}  // namespace vek::cobbet
