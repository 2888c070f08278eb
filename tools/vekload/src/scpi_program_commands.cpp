// The program subsystem: program headers, normal and fast program steps,
// execution.
#include <chrono>

#include "number_text.h"
#include "scpi_call.h"

namespace vek::vekload::detail {
namespace {

bool IsFast(const Instrument& inst, int number) { return number == inst.traits().fast_program; }

// Programs are indexed by their number itself, without subtracting 1. PROGram:NAME admits only
// available numbers from 1 to 11, so no bounds check is made here.
ProgramState& SelectedProgram(ScpiCall& c) {
  return c.ch.programs[static_cast<std::size_t>(c.ch.program_selected)];
}

// The fast program sits at a fixed number per model, so the FSP commands work whichever program is
// selected.
ProgramState& FastProgram(ScpiCall& c) {
  return c.ch.programs[static_cast<std::size_t>(c.inst.traits().fast_program)];
}

// The step list commands go through this check, so they cannot insert into or clear the fast
// program, whose steps are addressed differently.
ProgramState& NormalProgram(ScpiCall& c) {
  if (IsFast(c.inst, c.ch.program_selected)) throw InstrumentError{kSettingsConflict};
  return SelectedProgram(c);
}

// Bit n of the mask stands for program n: a mask of 0x0E allows 1, 2 and 3. The range test comes
// first so that the shift count is never negative or too large.
bool Available(const Instrument& inst, long long number) {
  return number >= 1 && number <= 11 && (inst.traits().programs & (1u << number)) != 0;
}

// Addresses start at 1, so callers must have ruled out 0. Writing address 5 of an empty program
// creates five steps, the first four with default values. Growing the vector can move it, so a
// reference from an earlier call must not be kept.
Step& FastStep(ProgramState& p, long long address) {
  if (p.steps.size() < static_cast<std::size_t>(address)) p.steps.resize(static_cast<std::size_t>(address));
  return p.steps[static_cast<std::size_t>(address - 1)];
}

void SetRunState(ScpiCall& c, const std::string& word) {
  RunState& run = c.ch.run;
  if (word == "RUN" || word == "TRUN") {
    // TRUN is not a state of its own: it is stored as RUN with the triggered flag set, and queries
    // reply RUN. The program number is fixed at this point, so selecting another program later
    // does not change which one is reported as running.
    run = {"RUN", c.ch.program_selected, word == "TRUN"};
    c.ch.run_since = Clock::now();
  } else if (word == "STOP") {
    run.state = "STOP";
    run.triggered = false;
  } else if (word == "PAUS") {
    // PAUS acts only on a running program and CONT only on a paused one; in other states they are
    // ignored without an error.
    if (run.state == "RUN") run.state = "PAUS";
  } else if (word == "CONT") {
    if (run.state == "PAUS") run.state = "RUN";
  }
}

std::string ExecutionReply(const ChannelState& ch) {
  // A stopped channel reports the selected program, otherwise the one that was started. Program 3
  // after two and a half seconds gives "RUN,2.500,1,1,3".
  if (ch.run.state == "STOP") return "STOP,0.000,0,0," + FormatInt(ch.program_selected);
  const double elapsed = std::chrono::duration<double>(Clock::now() - ch.run_since).count();
  return ch.run.state + "," + FormatFixed(elapsed, 3) + ",1,1," + FormatInt(ch.run.program);
}

// Header fields with a setter and a query.
template <typename Set, typename Get>
void AddField(std::vector<ScpiCommand>& t, std::string_view header, Set set, Get get) {
  Add(t, header, kAllScpi, [set](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    set(c);
  });
  Add(t, std::string(header) + "?", kAllScpi, [get](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = get(c);
  });
}

}  // namespace

void AddProgramCommands(std::vector<ScpiCommand>& t) {
  AddField(
      t, "PROGram:NAME",
      [](ScpiCall& c) {
        const long long n = c.Int(0, 1, 11);
        // The range check alone is not enough, because a model may offer only some of the numbers
        // from 1 to 11. The selection changes only after both checks.
        if (!Available(c.inst, n)) throw InstrumentError{kDataOutOfRange};
        c.ch.program_selected = static_cast<int>(n);
      },
      [](ScpiCall& c) { return FormatInt(c.ch.program_selected); });
  AddField(
      t, "PROGram:MODE",
      [](ScpiCall& c) {
        // The accepted words depend on the program selected now: the fast program takes the F
        // forms, the others the N forms.
        SelectedProgram(c).mode = IsFast(c.inst, c.ch.program_selected)
                                      ? c.Word(0, {"FCC", "FCR"})
                                      : c.Word(0, {"NCC", "NCR", "NCV", "NCP"});
      },
      [](ScpiCall& c) { return SelectedProgram(c).mode; });
  AddField(
      t, "PROGram:CRAN",
      [](ScpiCall& c) { SelectedProgram(c).current_range = c.Word(0, {"LOW", "MED|MEDIUM", "HIGH"}); },
      [](ScpiCall& c) { return SelectedProgram(c).current_range; });
  AddField(
      t, "PROGram:VRAN",
      [](ScpiCall& c) { SelectedProgram(c).voltage_range = c.Word(0, {"LOW", "HIGH"}); },
      [](ScpiCall& c) { return SelectedProgram(c).voltage_range; });
  AddField(
      t, "PROGram:LOOP", [](ScpiCall& c) { SelectedProgram(c).loop = static_cast<int>(c.Int(0, 1, 9999)); },
      [](ScpiCall& c) { return FormatInt(SelectedProgram(c).loop); });
  AddField(
      t, "PROGram:LINP", [](ScpiCall& c) { SelectedProgram(c).last_input = c.Bool(0); },
      [](ScpiCall& c) { return Flag(SelectedProgram(c).last_input); });
  AddField(
      t, "PROGram:LVAL", [](ScpiCall& c) { SelectedProgram(c).last_value = c.Real(0); },
      [](ScpiCall& c) { return Num(SelectedProgram(c).last_value); });
  AddField(
      t, "PROGram:CHA",
      [](ScpiCall& c) {
        const long long n = c.Int(0, 0, 10);
        // 0 skips both tests and is accepted for every program. Any other number must be an
        // available program and is refused while the fast program is selected.
        if (n != 0 && (IsFast(c.inst, c.ch.program_selected) || !Available(c.inst, n)))
          throw InstrumentError{kDataOutOfRange};
        SelectedProgram(c).chain = static_cast<int>(n);
      },
      [](ScpiCall& c) { return FormatInt(SelectedProgram(c).chain); });
  AddField(
      t, "PROGram:MEMO", [](ScpiCall& c) { SelectedProgram(c).memo = c.String(0); },
      [](ScpiCall& c) { return Quote(SelectedProgram(c).memo); });
  AddField(
      t, "PROGram:FSP:TIME",
      [](ScpiCall& c) {
        const double v = c.Real(0);
        // Zero is allowed; only negative times are refused.
        if (v < 0) throw InstrumentError{kDataOutOfRange};
        FastProgram(c).time_slice = v;
      },
      [](ScpiCall& c) { return Num(FastProgram(c).time_slice); });
  AddField(
      t, "PROGram:FSP:[STEP]:END",
      [](ScpiCall& c) { FastProgram(c).end_address = static_cast<int>(c.Int(0, 0, kFastSteps)); },
      [](ScpiCall& c) { return FormatInt(FastProgram(c).end_address); });

  Add(t, "PROGram:NSP:DELete:ALL", kSingleScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    NormalProgram(c).steps.clear();
  });
  Add(t, "PROGram:NSP:INSert", kSingleScpi, [](ScpiCall& c) {
    c.ExpectArgs(7, 7);
    ProgramState& p = NormalProgram(c);
    // The upper limit is one past the last step, so with 3 steps n may be 1 to 4, and 4 appends.
    // An empty program accepts only 1.
    const long long n = c.Int(0, 1, static_cast<long long>(p.steps.size()) + 1);
    Step s;
    s.value = c.Real(1);
    s.time = c.Real(2);
    s.input = c.Bool(3);
    s.ramp = c.Bool(4);
    s.trigger = c.Bool(5);
    s.pause = c.Bool(6);
    // The limit is tested against the steps in use on the channel, not just this program's. It
    // comes after all parameters are read, so a malformed one is reported even when memory is
    // full.
    if (c.inst.NormalStepsInUse(c.ch) >= kNormalSteps) throw InstrumentError{kOutOfMemory};
    p.steps.insert(p.steps.begin() + (n - 1), s);
  });
  Add(t, "PROGram:FSP:EDIT", kAllScpi, [](ScpiCall& c) {
    const bool frame = c.inst.traits().layout == Layout::kFrame;
    // Only the frame layout accepts the fourth parameter, the step time. When it is left out, the
    // step keeps the time it had.
    c.ExpectArgs(3, frame ? 4 : 3);
    Step& s = FastStep(FastProgram(c), c.Int(0, 1, kFastSteps));
    s.value = c.Real(1);
    s.trigger = c.Bool(2);
    if (c.args.size() == 4) s.time = c.Real(3);
  });
  Add(t, "PROGram:FSP:EDIT:WAVE", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(9, 9);
    // Eight consecutive steps are written, so the first address must leave room for seven more.
    const long long first = c.Int(0, 1, kFastSteps - 7);
    for (std::size_t i = 0; i < 8; ++i) c.Real(i + 1);  // all or nothing
    for (std::size_t i = 0; i < 8; ++i) {
      // Looked up anew for each step, because the call may grow the vector and move the steps.
      Step& s = FastStep(FastProgram(c), first + static_cast<long long>(i));
      s.value = c.Real(i + 1);
      s.trigger = false;
    }
  });

  AddField(
      t, "PROGram:STATe",
      [](ScpiCall& c) { SetRunState(c, c.Word(0, {"RUN", "STOP", "PAUS|PAUSE", "CONT|CONTINUE", "TRUN"})); },
      [](ScpiCall& c) { return c.ch.run.state; });
  Add(t, "PROGram:EXEC?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = ExecutionReply(c.ch);
  });
  Add(t, "PROGram:CLEar", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    // Clears the programs of every channel, not only the selected one.
    for (auto& ch : c.inst.channels()) c.inst.ClearPrograms(ch);
  });
}

}  // namespace vek::vekload::detail
