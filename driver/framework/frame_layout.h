#pragma once
// Replies that describe the channels of the VEK-Y frame: "INST:CAT?" (the
// channel numbers) and "SYST:FORM?" (one quoted list of slot fields such as
// "SLOT1:60Y MAST"). Read within bounds; fields are kept whole.
#include <string>
#include <string_view>
#include <vector>

#include "sys/wintypes.h"

// At most this many channel numbers and slot fields are read.
inline constexpr std::size_t kMaxFrameEntries = 5;

// "%d,%d,%d,%d,%d": the numbers up to the first that does not read.
std::vector<LONG> ParseChannelCatalog(std::string_view reply);

// "\"%[^,\"],%[^,\"],..." : the fields up to the first that does not read.
std::vector<std::string> ParseFormationFields(std::string_view reply);

struct FRAME_SLOT {
  LONG Slot = 0;
  LONG ModelNumber = 0;
  std::string Suffix;  // what follows the model number up to the blank
  std::string Role;    // "MAST" starts a channel, "SLAV" joins the current one
};

// "SLOT%d:%d%[^ ]%s"; false unless a role word was read.
bool ParseSlotField(std::string_view field, FRAME_SLOT& slot);
