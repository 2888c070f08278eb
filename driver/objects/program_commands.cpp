/*
 * Builds the command texts for sequence programs and parses the execution-state replies, without
 * doing any I/O itself. The model's traits give the command set and the limits; the word tables
 * then turn one-based modes and states into instrument words, while ranges index their table from
 * 0. Callers check that the numbers are finite first, because the builders format whatever they
 * get. The older command set uses fixed program numbers, which are translated on the way out and
 * back again when a reply is parsed.
 */
#include "objects/program_commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "framework/model_info.h"
#include "text/reply_scanner.h"
#include "framework/text.h"
#include "text/number_text.h"

namespace quvek::sequence {
namespace {

const PROGRAM_RULES& RulesOf(LONG modelType) { return TraitsOf(modelType).Programs; }

// The position is the meaning: mode 1 is the first word, so reordering a table changes what is
// sent.
constexpr std::string_view kNormalModes[] = {"NCC", "NCR", "NCV", "NCP"};
constexpr std::string_view kFastModes[] = {"FCC", "FCR"};
constexpr std::string_view kRangeWords[] = {"LOW", "MED", "HIGH"};
// Older command set: mode codes of normal (CC, CR, CV, CP) and fast (CC, CR) programs.
constexpr std::string_view kLegacyNormalCodes[] = {"2,1", "4,1", "1,1", "5,1"};
constexpr std::string_view kLegacyFastCodes[] = {"11", "12"};
constexpr std::string_view kFrameFunctions[] = {"CC", "CR"};
// The older set keeps the last-input value as step 1 of this program, and
// runs the fast program under this number.
constexpr LONG kLegacyLastInputProgram = 16;
constexpr LONG kLegacyFastProgram = 8;

// Execution states 1 to 5 (run, stop, pause, continue, triggered run).
constexpr std::string_view kScpiStateWords[] = {"RUN", "STOP", "PAUS", "CONT", "TRUN"};
// An empty entry marks a state without a fixed command: ExecuteCommand builds the text for state 1
// itself and refuses state 5.
constexpr std::string_view kLegacyStateCommands[] = {"", "STOP", "PAUSE 1", "PAUSE 0", ""};

template <std::size_t N>
std::string_view Pick(const std::string_view (&words)[N], LONG index) {
  // The sign is tested before the cast, since -1 would turn into a huge unsigned number. An index
  // outside the table gives an empty text, which callers can treat as "no such word".
  return index >= 0 && static_cast<std::size_t>(index) < N ? words[index] : std::string_view();
}

std::string Ld(long long value) { return quvek::text::Narrow(quvek::text::FormatLd(value)); }
// "%lf"
std::string Lf(double value) { return vek::text::FormatFixed(value, 6); }
std::string Flag(bool value) { return value ? "1" : "0"; }

std::string_view ModeWord(const PROGRAM_HEADER& h) {
  return h.Fast ? Pick(kFastModes, h.Mode - 1) : Pick(kNormalModes, h.Mode - 1);
}

// "PROG:NAME n;MODE m;CRAN c;VRAN v;LOOP l;LINP i;LVAL x" shared by both SCPI headers.
std::string ScpiHeaderStart(const PROGRAM_HEADER& h) {
  std::string c = "PROG:NAME ";
  c += Ld(h.Number);
  c += ";MODE ";
  c += ModeWord(h);
  c += ";CRAN ";
  // Used without subtracting 1: 0 is LOW, 1 is MED and 2 is HIGH.
  c += Pick(kRangeWords, h.CurrentRange);
  c += ";VRAN ";
  c += Pick(kRangeWords, h.VoltageRange);
  c += ";LOOP ";
  c += Ld(h.Loop);
  c += ";LINP ";
  c += Flag(h.LastInputEnabled);
  c += ";LVAL ";
  c += Lf(h.LastInputValue);
  return c;
}

std::string FastTail(const PROGRAM_HEADER& h, LONG endAddress) {
  // The colon after the semicolon returns to the root of the SCPI command tree, so the path does
  // not depend on the command before it.
  return ";:PROG:FSP:TIME " + Lf(h.Time) + ";END " + Ld(endAddress);
}

// A command written straight into room the caller made big enough.
class CommandText {
 public:
  // The room belongs to the caller and must outlive this object and its views. Nothing here checks
  // for its end.
  explicit CommandText(char* at) : m_begin(at), m_end(at) {}
  // Two copies would write over each other in the same room.
  CommandText(const CommandText&) = delete;
  CommandText& operator=(const CommandText&) = delete;

  CommandText& Text(std::string_view text) {
    m_end = std::copy(text.begin(), text.end(), m_end);
    return *this;
  }
  CommandText& Sep() { return Char(','); }
  CommandText& Bit(bool value) { return Char(value ? '1' : '0'); }
  CommandText& Int(long long value) {
    // A 64-bit number needs at most 20 characters with its sign, so the conversion cannot run out
    // of its 24.
    m_end = std::to_chars(m_end, m_end + kIntDigits, value).ptr;
    return *this;
  }
  // "%0.4lf"
  CommandText& Fixed4(double value) {
    m_end = vek::text::FormatFixedTo(m_end, value, 4);
    return *this;
  }
  // The view has no terminating null; its length is what was written so far.
  std::string_view View() const { return {m_begin, static_cast<std::size_t>(m_end - m_begin)}; }

 private:
  static constexpr std::size_t kIntDigits = 24;

  CommandText& Char(char c) {
    *m_end++ = c;
    return *this;
  }

  char* m_begin;
  char* m_end;
};

// Reads "%ld" fields separated by commas, all of them.
bool ScanLongs(vek::text::CReplyScanner& s, std::initializer_list<LONG*> fields) {
  bool first = true;
  for (LONG* field : fields) {
    // A comma is required before each field except the first. On failure, fields read earlier have
    // already been overwritten.
    if (!first && !s.Literal(',')) return false;
    if (!s.Long(*field)) return false;
    first = false;
  }
  return true;
}

}  // namespace

ProgramDialect DialectOf(LONG modelType) { return RulesOf(modelType).Dialect; }

bool IsProgramAvailable(LONG modelType, LONG program) {
  // The fast program is accepted for every model; normal programs run from 1 to the model's last
  // one.
  if (program == kFastProgram) return true;
  return program >= 1 && program <= RulesOf(modelType).LastNormal;
}

LIMITS StepCountLimits(LONG modelType, bool fast) {
  const PROGRAM_RULES& rules = RulesOf(modelType);
  const NUMBER_RANGE& steps = fast ? rules.FastSteps : rules.NormalSteps;
  return {steps.Minimum, steps.Maximum};
}

LIMITS ModeLimits(bool fast) { return fast ? LIMITS{1, 2} : LIMITS{1, 4}; }

LIMITS ChainLimits(LONG modelType, bool fast) {
  if (fast) return {0, 0};
  return {0, RulesOf(modelType).LastNormal};
}

bool HeaderIsFinite(const PROGRAM_HEADER& h) {
  // Normal headers carry no step time.
  return std::isfinite(h.LastInputValue) && (!h.Fast || std::isfinite(h.Time));
}

// Tests just the numbers that StepCommandText would send for this kind of step, so a bad value in
// an unsent field does no harm.
bool StepIsFinite(ProgramDialect dialect, const STEP_FIELDS& s) {
  if (!std::isfinite(s.Value)) return false;
  if (!s.Fast) return std::isfinite(s.Time);
  if (dialect != ProgramDialect::kFrame) return true;  // fast steps carry no time
  // Only a positive step time counts: with a time of 0 and a program time of 0.5, the 0.5 is
  // tested. A NaN time also compares false and falls back to the program time.
  return std::isfinite(s.Time > 0 ? s.Time : s.ProgramTime);
}

std::string ScpiNormalHeader(const PROGRAM_HEADER& h) {
  // The header ends by deleting all normal steps, so the step inserts have to follow it.
  return ScpiHeaderStart(h) + ";CHA " + Ld(h.ChainTo) + ";NSP:DEL:ALL";
}

std::string ScpiFastHeader(const PROGRAM_HEADER& h) { return ScpiHeaderStart(h) + FastTail(h, h.StepCount); }

// Carries neither number nor mode; the mode goes out separately through FrameFastFunction. The end
// address is one past the step count: 10 steps give END 11 here, but END 10 in ScpiFastHeader.
std::string FrameFastHeader(const PROGRAM_HEADER& h) {
  return "PROG:LOOP " + Ld(h.Loop) + ";LINP " + Flag(h.LastInputEnabled) + ";LVAL " + Lf(h.LastInputValue) +
         FastTail(h, h.StepCount + 1);
}

std::string_view FrameFastFunction(const PROGRAM_HEADER& h) { return Pick(kFrameFunctions, h.Mode - 1); }

std::string MemoCommand(std::string_view memo) {
  std::string c = ":PROG:MEMO \"";
  for (char ch : memo) {
    // A quotation mark inside the memo is doubled so that it does not end the string: a"b is sent
    // as "a""b".
    if (ch == '"') c += '"';
    c += ch;
  }
  c += '"';
  return c;
}

std::string_view LegacyModeCode(const PROGRAM_HEADER& h) {
  return h.Fast ? Pick(kLegacyFastCodes, h.Mode - 1) : Pick(kLegacyNormalCodes, h.Mode - 1);
}

LONG LegacySequenceMode(const PROGRAM_HEADER& h) {
  LONG mode = 0;
  vek::text::CReplyScanner s(LegacyModeCode(h));
  // Takes just the leading number of the code: "4,1" gives 4, and fast mode 2 gives 12. Without a
  // readable number the result is 0.
  return s.Long(mode) ? mode : 0;
}

std::string LegacyNewSequence(const PROGRAM_HEADER& h) { return "NEWSEQ " + std::string(LegacyModeCode(h)); }

std::string LegacySequence(const PROGRAM_HEADER& h) {
  if (h.Fast) {
    const std::string n = Ld(kLegacyFastProgram);
    // A fast program ignores h.Number and h.ChainTo: first and last program are both 8 and the
    // chain field is 0.
    return "SEQUENCE " + n + "," + n + "," + Ld(h.Loop) + ",0," + Ld(kLegacyLastInputProgram) + "," + Lf(h.Time);
  }
  const std::string n = Ld(h.Number);
  // Program 3 with 5 loops and no chain gives "SEQUENCE 3,3,5,0,16".
  return "SEQUENCE " + n + "," + n + "," + Ld(h.Loop) + "," + Ld(h.ChainTo) + "," + Ld(kLegacyLastInputProgram);
}

std::string LegacyLastInput(const PROGRAM_HEADER& h) {
  const std::string select = "PROGRAM " + Ld(kLegacyLastInputProgram);
  // The fast form has no field for LastInputEnabled. Both forms leave program 16 selected, so
  // LegacyProgramSelect has to follow.
  if (h.Fast) return select + ";STEP 1," + Lf(h.LastInputValue) + ",0;EOS";
  return select + ";STEP 1,0," + Lf(h.LastInputValue) + ",1,0," + Flag(h.LastInputEnabled) + ",0,0;EOS";
}

// Maps the driver's number of the fast program to 8; ParseLegacyExecutionState maps it back.
LONG LegacyProgramNumber(LONG program) { return program == kFastProgram ? kLegacyFastProgram : program; }

std::string LegacyProgramSelect(const PROGRAM_HEADER& h) { return "PROGRAM " + Ld(LegacyProgramNumber(h.Number)); }

// The result points into the buffer and is valid only until the buffer is reused or goes away.
std::string_view StepCommandText(StepCommandBuffer& buffer, ProgramDialect dialect, const STEP_FIELDS& s) {
  // The longest: 14 characters of words, a number of at most 24, two values
  // and seven flags with their commas.
  static_assert(kStepCommandCapacity >= 14 + 24 + 2 * vek::text::kFixedTextCapacity + 2 * 7 + 2);
  CommandText c(buffer.data());
  const bool scpi = dialect != ProgramDialect::kLegacy;
  if (scpi && !s.Fast) {
    // Step 2 with value 1.5, time 0.1 and just Enabled set gives "PROG:NSP:INS
    // 2,1.5000,0.1000,1,0,0,0".
    c.Text("PROG:NSP:INS ").Int(s.Number).Sep().Fixed4(s.Value).Sep().Fixed4(s.Time).Sep().Bit(s.Enabled);
    c.Sep().Bit(s.Ramp).Sep().Bit(s.Trigger).Sep().Bit(s.Pause);
  } else if (scpi) {
    c.Text("PROG:FSP:EDIT ").Int(s.Number).Sep().Fixed4(s.Value).Sep().Bit(s.Trigger);
    // Must choose the time as StepIsFinite does, or a value that was never tested could be sent.
    if (dialect == ProgramDialect::kFrame) c.Sep().Fixed4(s.Time > 0 ? s.Time : s.ProgramTime);
  } else if (s.Fast) {
    c.Text("STEP ").Int(s.Number).Sep().Fixed4(s.Value).Sep().Bit(s.Trigger);
  } else {
    // The order differs from the SCPI form: Ramp comes before the value and Trigger before
    // Enabled. Short is sent in this form alone.
    c.Text("STEP ").Int(s.Number).Sep().Bit(s.Ramp).Sep().Fixed4(s.Value).Sep().Fixed4(s.Time).Sep();
    c.Bit(s.Trigger).Sep().Bit(s.Enabled).Sep().Bit(s.Short).Sep().Bit(s.Pause);
  }
  return c.View();
}

std::optional<std::string> ExecuteCommand(ProgramDialect dialect, LONG program, LONG state) {
  if (dialect == ProgramDialect::kLegacy) {
    // Running the fast program gives "EXECUTE 1;RUN 8".
    if (state == 1) return "EXECUTE 1;RUN " + Ld(LegacyProgramNumber(program));
    const std::string_view command = Pick(kLegacyStateCommands, state - 1);
    // No command means that the state is not available in this command set; the caller gets an
    // empty optional and must send nothing.
    if (command.empty()) return std::nullopt;
    return std::string(command);
  }
  const std::string_view word = Pick(kScpiStateWords, state - 1);
  if (word.empty()) return std::nullopt;
  // The frame runs only its fast program, so the number passed in is not used.
  const LONG number = dialect == ProgramDialect::kFrame ? kFastProgram : program;
  return "PROG:NAME " + Ld(number) + ";STAT " + std::string(word);
}

std::optional<EXECUTION_STATE> ParseScpiExecutionState(std::string_view reply) {
  // "%[^,],%lf,%ld,%ld,%ld": state word, elapsed time, loop, step, program.
  vek::text::CReplyScanner s(reply);
  std::string word;
  EXECUTION_STATE e;
  // "PAUS,1.5,2,3,1" gives an elapsed time of 1.5, loop 2, step 3 and program 1, with state 3 set
  // below.
  if (!s.Until(",", word) || !s.Literal(',') || !s.Double(e.ElapsedTime) || !s.Literal(',') ||
      !ScanLongs(s, {&e.Loop, &e.Step, &e.Program}))
    return std::nullopt;
  e.HasElapsedTime = true;
  // An unknown word is not a parse failure: the other fields are returned with state -1.
  e.State = -1;
  for (std::size_t i = 0; i < 3; ++i)  // RUN, STOP, PAUS
    if (word == kScpiStateWords[i]) e.State = static_cast<LONG>(i) + 1;
  return e;
}

std::optional<EXECUTION_STATE> ParseLegacyExecutionState(std::string_view reply) {
  // "%ld,%ld,%ld,%ld,%ld": state code, (unused), program, loop, step.
  vek::text::CReplyScanner s(reply);
  LONG code = 0, unused = 0;
  EXECUTION_STATE e;
  if (!ScanLongs(s, {&code, &unused, &e.Program, &e.Loop, &e.Step})) return std::nullopt;
  // State codes: 1 stopped, 2 running, 3 paused.
  constexpr LONG kStates[] = {2, 1, 3};
  // The codes are not the driver's states: in "2,0,8,1,4" code 2 becomes state 1, running, in loop
  // 1 at step 4. A code outside 1 to 3 gives -1.
  e.State = code >= 1 && code <= 3 ? kStates[code - 1] : -1;
  // Turns the 8 of that example back into the number by which the driver knows the fast program.
  if (e.Program == kLegacyFastProgram) e.Program = kFastProgram;
  return e;
}

}  // namespace quvek::sequence
