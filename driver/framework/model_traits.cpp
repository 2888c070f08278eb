/*
 * Maps a model type code to one constant row of traits. The rows are put together from shared
 * memory commands, program rules and a base SCPI row, and an index by type code is filled from
 * them while compiling. A lookup takes a code through that index to its row, or to a fallback row
 * when the code has none. Nothing here changes at run time, so lookups need no lock.
 */
#include "framework/model_traits.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace {

constexpr MEMORY_COMMAND kScpiRecall = {.Command = "*RCL", .Numbers = {.Minimum = 0, .Maximum = 99}};
constexpr MEMORY_COMMAND kScpiStore = {.Command = "*SAV", .Numbers = {.Minimum = 0, .Maximum = 99}};
constexpr MEMORY_COMMAND kFrameRecall = {.Command = "*RCL", .Numbers = {.Minimum = 0, .Maximum = 3}};
constexpr MEMORY_COMMAND kFrameStore = {.Command = "*SAV", .Numbers = {.Minimum = 0, .Maximum = 3}};
// Number 0 can be recalled but not stored: the recall range starts at 0, the store range below at
// 1.
constexpr MEMORY_COMMAND kLegacyRecall = {.Command = "RCLALL", .Numbers = {.Minimum = 0, .Maximum = 54}};
constexpr MEMORY_COMMAND kLegacyStore = {.Command = "STOALL", .Numbers = {.Minimum = 1, .Maximum = 54}};

constexpr PROGRAM_RULES kScpiPrograms = {.Dialect = ProgramDialect::kScpi,
                                         .LastNormal = 10,
                                         .NormalSteps = {.Minimum = 1, .Maximum = 256},
                                         .FastSteps = {.Minimum = 1, .Maximum = 1024},
                                         .KeepsRanges = true,
                                         .TakesMemo = true};
// LastNormal 0 means no normal programs, which is why the normal step range is 0 .. 0; only fast
// programs, of 1 to 255 steps, remain.
constexpr PROGRAM_RULES kFramePrograms = {.Dialect = ProgramDialect::kFrame,
                                          .LastNormal = 0,
                                          .NormalSteps = {.Minimum = 0, .Maximum = 0},
                                          .FastSteps = {.Minimum = 1, .Maximum = 255},
                                          .KeepsRanges = true,
                                          .TakesMemo = true};
// The older set keeps no ranges and no memo with its programs.
constexpr PROGRAM_RULES kLegacyPrograms = {.Dialect = ProgramDialect::kLegacy,
                                           .LastNormal = 7,
                                           .NormalSteps = {.Minimum = 1, .Maximum = 256},
                                           .FastSteps = {.Minimum = 1, .Maximum = 1024},
                                           .KeepsRanges = false,
                                           .TakesMemo = false};

// A single-channel SCPI model; the rows below differ from it where they say.
constexpr MODEL_TRAITS kScpiSingle = {.TypeCode = kModelTypeUnknown,
                                      .Commands = CommandSet::kScpi,
                                      .Layout = ChannelLayout::kSingle,
                                      .SelectCommand = {},
                                      .Recall = kScpiRecall,
                                      .Store = kScpiStore,
                                      .Presets = true,
                                      .Pulse = true,
                                      .Programs = kScpiPrograms,
                                      .Response = ResponseStyle::kCode,
                                      .ConstantPower = true,
                                      .RegulatesPower = true};

// Changes only the code and the response style, so a setting edited in kScpiSingle reaches each
// row built here, the fallback row included.
constexpr MODEL_TRAITS ScpiSingle(LONG typeCode, ResponseStyle response) {
  MODEL_TRAITS row = kScpiSingle;
  row.TypeCode = typeCode;
  row.Response = response;
  return row;
}

// Spells out its fields instead of starting from kScpiSingle, so a change to that base row does
// not reach these models.
constexpr MODEL_TRAITS Legacy(LONG typeCode) {
  return {.TypeCode = typeCode,
          .Commands = CommandSet::kLegacy,
          .Layout = ChannelLayout::kSixteen,
          .SelectCommand = "PATH",
          .Recall = kLegacyRecall,
          .Store = kLegacyStore,
          .Presets = false,
          .Pulse = false,
          .Programs = kLegacyPrograms,
          .Response = ResponseStyle::kNone,
          .ConstantPower = true,
          .RegulatesPower = true};
}

// The order of the rows is free, because the index is built from each row's TypeCode. The codes
// must differ: with a duplicate, the later row would take the index entry.
constexpr MODEL_TRAITS kModels[] = {
    ScpiSingle(kModelTypeUnknown, ResponseStyle::kCode),
    ScpiSingle(kModelType6T, ResponseStyle::kCode),
    ScpiSingle(kModelType6TA, ResponseStyle::kCode),
    ScpiSingle(kModelType6TL, ResponseStyle::kPair),
    ScpiSingle(kModelType6TK, ResponseStyle::kPair),
    {.TypeCode = kModelType0Y,
     .Commands = CommandSet::kScpi,
     .Layout = ChannelLayout::kFrame,
     .SelectCommand = "INST:NSEL",
     .Recall = kFrameRecall,
     .Store = kFrameStore,
     .Presets = true,
     .Pulse = true,
     .Programs = kFramePrograms,
     .Response = ResponseStyle::kReadOnlyCode,
     .ConstantPower = false,
     .RegulatesPower = false},
    Legacy(kModelType8T),
    Legacy(kModelType8TK),
};

// A code of no model: the SCPI forms, but no status poll or reset sequence.
constexpr MODEL_TRAITS kNoModel = [] {
  // The code -1 lies outside the index, so this row is reached only as the fallback.
  MODEL_TRAITS row = ScpiSingle(-1, ResponseStyle::kCode);
  row.Commands = CommandSet::kNone;
  return row;
}();

}  // namespace

// Every command looks its model up: the row of each code below this bound
// by index (-1: no model).
constexpr LONG kCodeBound = 64;
constexpr std::array<signed char, kCodeBound> kRowOfCode = [] {
  std::array<signed char, kCodeBound> rows{};
  // Zero is a valid row number, so entries left at zero would send each unlisted code to the first
  // row.
  rows.fill(-1);
  // (A code past the bound stops the build here.)
  for (std::size_t i = 0; i < std::size(kModels); ++i) rows.at(static_cast<std::size_t>(kModels[i].TypeCode)) = static_cast<signed char>(i);
  return rows;
}();

// The bounds test comes before the cast: -1 would turn into a huge index and 64 is one past the
// last entry, so both get kNoModel. The reference is to a constant with static lifetime and may be
// kept.
const MODEL_TRAITS& TraitsOf(LONG typeCode) {
  if (typeCode < 0 || typeCode >= kCodeBound) return kNoModel;
  const int row = kRowOfCode[static_cast<std::size_t>(typeCode)];
  return row < 0 ? kNoModel : kModels[row];
}
