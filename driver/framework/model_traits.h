#pragma once
// What the driver knows per model type, one row each: command set, channel
// layout and selection, setup memories, programs, response and the settings
// a model lacks. Everything that differs between models asks this table.
#include <string_view>

#include "quelmorvek/quelmorvek.h"
#include "sys/wintypes.h"

// The model type codes: the public enumeration's values.
inline constexpr LONG kModelTypeUnknown = QuelmorVekModelTypeUnknown;
inline constexpr LONG kModelType8T = QuelmorVekModelType8T;
inline constexpr LONG kModelType8TK = QuelmorVekModelType8TK;
inline constexpr LONG kModelType6T = QuelmorVekModelType6T;
inline constexpr LONG kModelType6TA = QuelmorVekModelType6TA;
inline constexpr LONG kModelType0Y = QuelmorVekModelType0Y;
inline constexpr LONG kModelType6TL = QuelmorVekModelType6TL;
inline constexpr LONG kModelType6TK = QuelmorVekModelType6TK;

// The SCPI set, the older set of the 8T and 8TK, or none known (a code that
// no instrument reports: its settings take the SCPI forms, but no status poll
// or reset sequence addresses it).
enum class CommandSet { kScpi, kLegacy, kNone };
// One channel; the frame's slots; sixteen channels with "boost" units.
enum class ChannelLayout { kSingle, kFrame, kSixteen };
// How the instrument takes programs: the SCPI set, the frame's SCPI variant,
// or the older command set.
enum class ProgramDialect { kScpi, kFrame, kLegacy };
// "Response": an integer code; the 6TL/6TK pair of loop speeds; a code that
// is read but whose write is ignored (frame); nothing at all (older set).
enum class ResponseStyle { kCode, kPair, kReadOnlyCode, kNone };

struct NUMBER_RANGE {
  LONG Minimum;
  LONG Maximum;
};

struct MEMORY_COMMAND {
  std::string_view Command;
  NUMBER_RANGE Numbers;
};

struct PROGRAM_RULES {
  ProgramDialect Dialect;
  LONG LastNormal;  // normal programs 1 .. LastNormal (0: none)
  NUMBER_RANGE NormalSteps;
  NUMBER_RANGE FastSteps;
  bool KeepsRanges;  // current and voltage range kept with a program
  bool TakesMemo;    // the memo goes to the instrument with the header
};

struct MODEL_TRAITS {
  LONG TypeCode;
  CommandSet Commands;
  ChannelLayout Layout;
  std::string_view SelectCommand;  // channel selection; empty: one channel
  MEMORY_COMMAND Recall;
  MEMORY_COMMAND Store;
  bool Presets;                    // A/B/C presets
  bool Pulse;                      // the pulse object
  PROGRAM_RULES Programs;
  ResponseStyle Response;
  bool ConstantPower;              // CP accepted as a function
  bool RegulatesPower;             // a power limit to set and read
};

// The row of a type code. Type 0 (not identified) is treated as a
// single-channel SCPI model; a code of no model gets a row of command set kNone.
const MODEL_TRAITS& TraitsOf(LONG typeCode);

inline bool IsLegacyModel(LONG type) { return TraitsOf(type).Commands == CommandSet::kLegacy; }
inline bool IsScpiModel(LONG type) { return TraitsOf(type).Commands == CommandSet::kScpi; }
inline bool IsFrameModel(LONG type) { return TraitsOf(type).Layout == ChannelLayout::kFrame; }
// The single-channel SCPI models, and type 0 (not identified) treated as one.
inline bool IsSingleChannelScpiModel(LONG type) {
  const MODEL_TRAITS& t = TraitsOf(type);
  return t.Commands == CommandSet::kScpi && t.Layout == ChannelLayout::kSingle;
}
