#pragma once
// The sequence-program command texts of both command sets, and the model
// rules of programs (which numbers exist, step-count, mode and chain limits).
// Pure formatting and parsing: no I/O, no COM. Numbers never depend on the
// process locale; callers refuse values that are not finite before formatting.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "framework/model_traits.h"
#include "sys/wintypes.h"
#include "text/number_text.h"

namespace quvek::sequence {

inline constexpr LONG kProgramCount = 11;
inline constexpr LONG kFastProgram = 11;
// Largest step collection (the fast program's addresses).
inline constexpr LONG kMaxSteps = 1024;
// The instrument's program memo field, in characters.
inline constexpr std::size_t kMaxMemoLength = 11;

// How the instrument takes programs (a model trait).
using ::ProgramDialect;
ProgramDialect DialectOf(LONG modelType);

// --- Model rules --------------------------------------------------------------
struct LIMITS {
  LONG Minimum;
  LONG Maximum;
};
bool IsProgramAvailable(LONG modelType, LONG program);
// The model's step-count limits of a normal or the fast program.
LIMITS StepCountLimits(LONG modelType, bool fast);
LIMITS ModeLimits(bool fast);
LIMITS ChainLimits(LONG modelType, bool fast);

// --- Header and step contents -----------------------------------------------------
struct PROGRAM_HEADER {
  LONG Number = 1;
  bool Fast = false;
  LONG Mode = 1;
  LONG CurrentRange = 2;
  LONG VoltageRange = 2;
  LONG Loop = 1;
  bool LastInputEnabled = false;
  double LastInputValue = 0;
  double Time = 1.0;
  LONG ChainTo = 0;
  LONG StepCount = 0;
};

struct STEP_FIELDS {
  LONG Number = 1;
  bool Fast = false;
  double Value = 0;
  double Time = 0;
  bool Ramp = false;
  bool Enabled = false;
  bool Short = false;
  bool Trigger = false;
  bool Pause = false;
  // The program's step time (the frame's fast steps fall back to it).
  double ProgramTime = 0;
};

// True when every real the header or step sends is finite.
bool HeaderIsFinite(const PROGRAM_HEADER& h);
bool StepIsFinite(ProgramDialect dialect, const STEP_FIELDS& s);

// SCPI normal program: one command that ends by deleting the program's steps.
std::string ScpiNormalHeader(const PROGRAM_HEADER& h);
// SCPI fast program of the single-channel models; the step count is the end address.
std::string ScpiFastHeader(const PROGRAM_HEADER& h);
// The frame's fast program (no program name; end address is the count plus one).
std::string FrameFastHeader(const PROGRAM_HEADER& h);
// The function word the frame is set to before its fast header ("CC", "CR").
std::string_view FrameFastFunction(const PROGRAM_HEADER& h);
// ":PROG:MEMO "<memo>"" with embedded double quotes doubled.
std::string MemoCommand(std::string_view memo);

// Older command set. The mode code ("2,1", "11", ...) and its leading number,
// which "SEQMOD?" reports.
std::string_view LegacyModeCode(const PROGRAM_HEADER& h);
LONG LegacySequenceMode(const PROGRAM_HEADER& h);
std::string LegacyNewSequence(const PROGRAM_HEADER& h);
std::string LegacySequence(const PROGRAM_HEADER& h);
// The last-input step, kept as step 1 of program 16.
std::string LegacyLastInput(const PROGRAM_HEADER& h);
// Selects the program the following steps go to (the fast program is 8).
std::string LegacyProgramSelect(const PROGRAM_HEADER& h);
LONG LegacyProgramNumber(LONG program);

// Room for any step's command: its words, its number, two values in fixed
// notation (at most kFixedTextCapacity characters each) and its flags.
inline constexpr std::size_t kStepCommandCapacity = 64 + 2 * vek::text::kFixedTextCapacity;
using StepCommandBuffer = std::array<char, kStepCommandCapacity>;
// A step's command, written at the start of `buffer`: steps go out by the
// thousand, and this allocates and copies nothing.
std::string_view StepCommandText(StepCommandBuffer& buffer, ProgramDialect dialect, const STEP_FIELDS& s);

// --- Execution ----------------------------------------------------------------------
// The command that sets a program's execution state; none when the dialect
// has no such state.
std::optional<std::string> ExecuteCommand(ProgramDialect dialect, LONG program, LONG state);

struct EXECUTION_STATE {
  LONG State = -1;
  LONG Program = 0;
  LONG Step = 0;
  LONG Loop = 0;
  double ElapsedTime = 0;
  bool HasElapsedTime = false;
};
// "PROG:EXEC?" ("RUN,12.5,2,7,3") and "RUNNING?" ("2,0,3,1,7") replies; none
// when the reply does not hold every field.
std::optional<EXECUTION_STATE> ParseScpiExecutionState(std::string_view reply);
std::optional<EXECUTION_STATE> ParseLegacyExecutionState(std::string_view reply);

}  // namespace quvek::sequence
