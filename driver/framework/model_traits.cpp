#include "framework/model_traits.h"

namespace {

constexpr MEMORY_COMMAND kScpiRecall = {"*RCL", {0, 99}};
constexpr MEMORY_COMMAND kScpiStore = {"*SAV", {0, 99}};
constexpr MEMORY_COMMAND kFrameRecall = {"*RCL", {0, 3}};
constexpr MEMORY_COMMAND kFrameStore = {"*SAV", {0, 3}};
constexpr MEMORY_COMMAND kLegacyRecall = {"RCLALL", {0, 54}};
constexpr MEMORY_COMMAND kLegacyStore = {"STOALL", {1, 54}};

constexpr PROGRAM_RULES kScpiPrograms = {ProgramDialect::kScpi, 10, {1, 256}, {1, 1024}, true, true};
constexpr PROGRAM_RULES kFramePrograms = {ProgramDialect::kFrame, 0, {0, 0}, {1, 255}, true, true};
// The older set keeps no ranges and no memo with its programs.
constexpr PROGRAM_RULES kLegacyPrograms = {ProgramDialect::kLegacy, 7, {1, 256}, {1, 1024}, false, false};

constexpr auto kScpi = CommandSet::kScpi;
constexpr auto kLegacy = CommandSet::kLegacy;
constexpr auto kSingle = ChannelLayout::kSingle;

// type, set, layout, selection, recall, store, presets, pulse, programs, response, CP, power
constexpr MODEL_TRAITS kModels[] = {
    {kModelTypeUnknown, kScpi, kSingle, {}, kScpiRecall, kScpiStore, true, true, kScpiPrograms, ResponseStyle::kCode,
     true, true},
    {kModelType6T, kScpi, kSingle, {}, kScpiRecall, kScpiStore, true, true, kScpiPrograms, ResponseStyle::kCode, true,
     true},
    {kModelType6TA, kScpi, kSingle, {}, kScpiRecall, kScpiStore, true, true, kScpiPrograms, ResponseStyle::kCode, true,
     true},
    {kModelType6TL, kScpi, kSingle, {}, kScpiRecall, kScpiStore, true, true, kScpiPrograms, ResponseStyle::kPair, true,
     true},
    {kModelType6TK, kScpi, kSingle, {}, kScpiRecall, kScpiStore, true, true, kScpiPrograms, ResponseStyle::kPair, true,
     true},
    {kModelType0Y, kScpi, ChannelLayout::kFrame, "INST:NSEL", kFrameRecall, kFrameStore, true, true, kFramePrograms,
     ResponseStyle::kReadOnlyCode, false, false},
    {kModelType8T, kLegacy, ChannelLayout::kSixteen, "PATH", kLegacyRecall, kLegacyStore, false, false, kLegacyPrograms,
     ResponseStyle::kNone, true, true},
    {kModelType8TK, kLegacy, ChannelLayout::kSixteen, "PATH", kLegacyRecall, kLegacyStore, false, false, kLegacyPrograms,
     ResponseStyle::kNone, true, true},
};

constexpr MODEL_TRAITS kNoModel = {-1, CommandSet::kNone, kSingle, {}, kScpiRecall, kScpiStore, true, true,
                                   kScpiPrograms, ResponseStyle::kCode, true, true};

}  // namespace

const MODEL_TRAITS& TraitsOf(LONG typeCode) {
  for (const MODEL_TRAITS& row : kModels)
    if (row.TypeCode == typeCode) return row;
  return kNoModel;
}
