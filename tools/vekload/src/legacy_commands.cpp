// The older command set of the 8T and 8TK models, as a table.
#include <cmath>
#include <string>

#include "legacy_engine.h"
#include "models.h"
#include "number_text.h"

namespace vek::vekload::detail {
namespace {

using Handler = std::function<void(LegacyCall&)>;

std::string Num(double value) { return FormatFixed(value, 5); }

// Leaves a margin of 0.1 % for rounding: a 100 A rating arrives here as 105 and admits up to about
// 105.105. NaN as a value fails the first comparison, while an unknown maximum admits any value
// from 0 up.
bool Within(double value, double max) {
  return value >= 0 && (!std::isfinite(max) || value <= max * 1.001 + 1e-9);
}

// Real settings with the rating that bounds them (settings go to 1.05 x).
struct RealSetting {
  std::string_view header;
  // Member pointers let one handler body serve every row; the rating pointer also works on
  // ChannelLimits, which derives from UnitRatings.
  double ChannelSettings::*field;
  double UnitRatings::*rating;
};

const RealSetting kRealSettings[] = {
    {"ISET", &ChannelSettings::current, &UnitRatings::current},
    {"TRIGISET", &ChannelSettings::triggered_current, &UnitRatings::current},
    {"PSET", &ChannelSettings::power, &UnitRatings::power},
    {"VSET", &ChannelSettings::voltage, &UnitRatings::voltage},
};

struct BoolSetting {
  std::string_view header;
  bool ChannelSettings::*field;
};

const BoolSetting kBoolSettings[] = {
    {"SHORT", &ChannelSettings::short_circuit},
    {"INP:TRIG", &ChannelSettings::triggered_input},
    {"SW", &ChannelSettings::pulse},
};

// Resistance settings hold a conductance; 0 S reads as the overflow value.
Handler SetResistance(double ChannelSettings::*field) {
  return [field](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    const double ohms = c.Real(0);
    const double max_siemens = c.ch.limits.conductance * 1.05;
    // The limit is a conductance, so it bounds the resistance from below: with a 200 S rating, 210
    // S is the most and about 4.8 milliohms the least. Testing for 0 first keeps the division
    // valid.
    if (ohms <= 0 || !Within(1.0 / ohms, max_siemens)) throw InstrumentError{kLegacyArgument};
    c.ch.settings.*field = 1.0 / ohms;
    c.ch.trigger_pending |= TriggerBit(field);
  };
}

std::string ResistanceReply(double siemens) { return siemens > 0 ? Num(1.0 / siemens) : "9.9E+37"; }

// The function is one word made of a base, CC or CR, and an optional CV. Whatever is not CR or
// CRCV has base CC, plain "CV" included, so switching CV off from there gives "CC".
std::string BaseFunction(const std::string& f) { return f == "CR" || f == "CRCV" ? "CR" : "CC"; }
bool WithVoltage(const std::string& f) { return f == "CV" || f == "CCCV" || f == "CRCV"; }
std::string Combine(const std::string& base, bool cv) { return cv ? base + "CV" : base; }

// Moves the shared condition bits to the positions of this command set. Over-power and
// under-voltage have no place here. The regulation bits are read only with the input on.
unsigned StatusBits(const Instrument& inst, const ChannelState& ch) {
  const unsigned ques = inst.Questionable(ch);
  unsigned bits = 0;
  if (ques & kQuesOverVoltage) bits |= 0x01;
  if (ques & kQuesOverCurrent) bits |= 0x02;
  if (ques & kQuesOverTemperature) bits |= 0x04;
  if (ques & kQuesReverse) bits |= 0x08;
  const unsigned reg = ch.settings.input ? inst.Measure(ch).regulation : 0u;
  if (reg & kRegCV) bits |= 0x40;
  if (reg & kRegCP) bits |= 0x80;
  return bits;
}

bool ProgramExists(const Instrument& inst, long long n) {
  // The range test comes first, so the shift never sees a negative or oversized count.
  return n >= 1 && n <= kMaxProgram && (inst.traits().programs & (1u << n)) != 0;
}

// Returns a reference into the channel, so callers change the stored program directly. The index
// is valid because PROGRAM stores it only after ProgramExists agrees.
ProgramState& EditedProgram(LegacyCall& c) {
  return c.ch.programs[static_cast<std::size_t>(c.ch.edit_program)];
}

// "STEP" with eight numbers is a normal step, with three a fast one.
void SetStep(LegacyCall& c) {
  if (c.args.size() != 8 && c.args.size() != 3) throw InstrumentError{kLegacyArgument};
  ProgramState& p = EditedProgram(c);
  const bool normal = c.args.size() == 8;
  // The number of arguments, not the program being edited, decides which step limit applies.
  const long long n = c.Int(0, 1, normal ? kNormalSteps : kFastSteps);
  Step s;
  if (normal) {
    s.ramp = c.Bool(1);
    s.value = c.Real(2);
    s.time = c.Real(3);
    s.trigger = c.Bool(4);
    s.input = c.Bool(5);
    s.short_circuit = c.Bool(6);
    s.pause = c.Bool(7);
  } else {
    s.value = c.Real(1);
    s.trigger = c.Bool(2);
  }
  // Kept for undoing the change, because the total is counted only after the program has grown.
  const std::vector<Step> before = p.steps;
  // Writing past the end fills the gap with default steps, and these count as used: step 10 in an
  // empty program makes 10 steps.
  if (p.steps.size() < static_cast<std::size_t>(n)) p.steps.resize(static_cast<std::size_t>(n));
  p.steps[static_cast<std::size_t>(n - 1)] = s;
  // The budget is shared by the normal programs: with 200 steps in program 1, step 57 of program 2
  // would make 257, so the old steps are put back and memory full is raised.
  if (normal && c.ch.edit_program != c.inst.traits().fast_program &&
      c.inst.NormalStepsInUse(c.ch) > kNormalSteps) {
    p.steps = before;
    throw InstrumentError{kLegacyMemoryFull};
  }
}

// Any state other than RUN and PAUS reads as 1, the code for stopped.
int RunningCode(const RunState& run) {
  if (run.state == "RUN") return 2;
  if (run.state == "PAUS") return 3;
  return 1;
}

std::vector<LegacyCommand> BuildTable() {
  std::vector<LegacyCommand> t;
  // Copies the header into a string of its own, so callers may pass a temporary.
  const auto add = [&t](std::string_view header, Handler h) {
    t.push_back({std::string(header), std::move(h)});
  };

  add("IDN?", [](LegacyCall& c) { c.reply = c.inst.LegacyIdentity(); });
  // Empties the error queue of the whole instrument, but clears forced conditions only on the
  // addressed channel.
  add("CLR", [](LegacyCall& c) {
    c.inst.errors().Clear();
    c.ch.ques_forced = 0;
  });
  add("HEAD", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    c.inst.header_mode = c.Bool(0) ? 1 : 0;
  });
  // Reading removes the entry, so repeated queries walk through the queue and end at 0.
  add("ERR?", [](LegacyCall& c) { c.reply = FormatInt(c.inst.errors().Pop().first); });
  add("PATH", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    if (!c.inst.Select(static_cast<int>(c.Int(0, 0, 15)))) throw InstrumentError{kLegacyArgument};
  });
  add("PATH?", [](LegacyCall& c) { c.reply = FormatInt(c.inst.Selected().number); });

  for (const auto& s : kRealSettings) {
    add(s.header, [s](LegacyCall& c) {
      c.ExpectArgs(1, 1);
      const double v = c.Real(0);
      // The check comes before the store, so a refused value leaves both the setting and the
      // pending bits as they were.
      if (!Within(v, c.ch.limits.*s.rating * 1.05)) throw InstrumentError{kLegacyArgument};
      c.ch.settings.*s.field = v;
      // TriggerBit is 0 for fields that are not triggered values: TRIGISET marks a pending
      // current, while ISET, PSET and VSET mark nothing.
      c.ch.trigger_pending |= TriggerBit(s.field);
    });
  }
  add("ISET?", [](LegacyCall& c) { c.reply = Num(c.ch.settings.current); });
  add("PSET?", [](LegacyCall& c) { c.reply = Num(c.ch.settings.power); });
  add("VSET?", [](LegacyCall& c) { c.reply = Num(c.ch.settings.voltage); });
  add("RSET", SetResistance(&ChannelSettings::conductance));
  add("TRIGRSET", SetResistance(&ChannelSettings::triggered_conductance));
  add("RSET?", [](LegacyCall& c) { c.reply = ResistanceReply(c.ch.settings.conductance); });

  for (const auto& s : kBoolSettings) {
    add(s.header, [s](LegacyCall& c) {
      c.ExpectArgs(1, 1);
      c.ch.settings.*s.field = c.Bool(0);
      c.ch.trigger_pending |= TriggerBit(s.field);
    });
    add(std::string(s.header) + "?", [s](LegacyCall& c) { c.reply = c.ch.settings.*s.field ? "1" : "0"; });
  }
  add("LOAD", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    // SetInput, unlike a plain write to the field, also records when the input went on.
    c.inst.SetInput(c.ch, c.Bool(0));
  });
  add("LOAD?", [](LegacyCall& c) { c.reply = c.ch.settings.input ? "1" : "0"; });

  add("STARTTIME", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    // The setting is held as a time, so the index is converted here and back again in the query.
    c.ch.settings.soft_start = LegacySoftStartTime(static_cast<int>(c.Int(0, 0, 7)));
  });
  add("STARTTIME?", [](LegacyCall& c) { c.reply = FormatInt(LegacySoftStartIndex(c.ch.settings.soft_start)); });
  add("TRTF", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    c.ch.settings.rise_fall_index = static_cast<int>(c.Int(0, 0, 7));
  });
  add("TRTF?", [](LegacyCall& c) { c.reply = FormatInt(c.ch.settings.rise_fall_index); });
  add("CCRANGE", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    c.ch.settings.current_range = c.Bool(0) ? "HIGH" : "LOW";
  });
  // Only LOW reads as 0; a medium range, which CCRANGE itself cannot set, reads as 1.
  add("CCRANGE?", [](LegacyCall& c) { c.reply = c.ch.settings.current_range == "LOW" ? "0" : "1"; });
  add("CRRANGE", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    c.ch.settings.resistance_range = c.Bool(0) ? 1 : 0;
  });
  add("CRRANGE?", [](LegacyCall& c) { c.reply = FormatInt(c.ch.settings.resistance_range); });
  add("CCCR", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    // Changing the base keeps the CV part: "CCCV" with argument 2 becomes "CRCV".
    const bool cv = WithVoltage(c.ch.settings.function);
    c.ch.settings.function = Combine(c.Int(0, 1, 2) == 1 ? "CC" : "CR", cv);
  });
  add("CCCR?", [](LegacyCall& c) { c.reply = BaseFunction(c.ch.settings.function) == "CR" ? "2" : "1"; });
  add("CV", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    c.ch.settings.function = Combine(BaseFunction(c.ch.settings.function), c.Bool(0));
  });
  add("CV?", [](LegacyCall& c) { c.reply = WithVoltage(c.ch.settings.function) ? "1" : "0"; });
  add("RESET", [](LegacyCall& c) { c.ch.ques_forced = 0; });

  add("CURR?", [](LegacyCall& c) { c.reply = Num(c.inst.Measure(c.ch).amps); });
  add("VOLT?", [](LegacyCall& c) { c.reply = Num(c.inst.Measure(c.ch).volts); });
  add("POW?", [](LegacyCall& c) { c.reply = Num(c.inst.Measure(c.ch).watts); });
  add("STS?", [](LegacyCall& c) { c.reply = FormatInt(StatusBits(c.inst, c.ch)); });

  add("RCLALL", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    // The model sets separate index ranges for recalling and storing, so a memory open to one
    // command may be closed to the other.
    const auto& m = c.inst.traits();
    c.inst.RecallMemory(c.ch, static_cast<int>(c.Int(0, m.recall_first, m.recall_last)));
  });
  add("STOALL", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    const auto& m = c.inst.traits();
    c.inst.SaveMemory(c.ch, static_cast<int>(c.Int(0, m.store_first, m.store_last)));
  });

  add("SEQMOD?", [](LegacyCall& c) { c.reply = FormatInt(c.ch.sequence_mode); });
  add("NEWSEQ", [](LegacyCall& c) {
    c.ExpectArgs(1, 2);
    const long long mode = c.Int(0, 1, 12);
    if (mode != 1 && mode != 2 && mode != 4 && mode != 5 && mode != 11 && mode != 12)
      throw InstrumentError{kLegacyArgument};
    // The optional second argument is read only for its check; the value is not kept.
    if (c.args.size() == 2) c.Int(1, 0, 9);
    c.ch.sequence_mode = static_cast<int>(mode);
  });
  add("SEQUENCE", [](LegacyCall& c) {
    c.ExpectArgs(5, 6);
    const long long n = c.Int(0, 1, kMaxProgram);
    // Program 16 is refused here even on models that have it, though PROGRAM accepts it for
    // editing.
    if (!ProgramExists(c.inst, n) || n == kMaxProgram) throw InstrumentError{kLegacyArgument};
    c.Int(1, 1, kMaxProgram);
    // Works on a copy, so an error raised by a later argument leaves the stored program untouched.
    ProgramState p = c.ch.programs[static_cast<std::size_t>(n)];
    p.loop = static_cast<int>(c.Int(2, 0, 65535));
    p.chain = static_cast<int>(c.Int(3, 0, 8));
    p.last_program = static_cast<int>(c.Int(4, 0, kMaxProgram));
    if (c.args.size() == 6) p.time_slice = c.Real(5);
    c.ch.programs[static_cast<std::size_t>(n)] = p;
  });
  add("PROGRAM", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    const long long n = c.Int(0, 1, kMaxProgram);
    if (!ProgramExists(c.inst, n)) throw InstrumentError{kLegacyArgument};
    c.ch.edit_program = static_cast<int>(n);
  });
  add("STEP", SetStep);
  add("EOS", [](LegacyCall&) {});

  add("EXECUTE", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    // Only a false argument acts, and it stops the run; a true one changes nothing.
    if (!c.Bool(0)) c.ch.run.state = "STOP";
  });
  add("RUN", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    const long long n = c.Int(0, 1, kMaxProgram - 1);
    if (!ProgramExists(c.inst, n)) throw InstrumentError{kLegacyArgument};
    // Starts afresh even if another program is running or paused, and the start time is taken
    // anew.
    c.ch.run = {"RUN", static_cast<int>(n), false};
    c.ch.run_since = Clock::now();
  });
  add("STOP", [](LegacyCall& c) { c.ch.run.state = "STOP"; });
  add("PAUSE", [](LegacyCall& c) {
    c.ExpectArgs(1, 1);
    const bool pause = c.Bool(0);
    // Pausing works only from RUN and resuming only from PAUS, so a stopped program stays stopped
    // either way.
    if (pause && c.ch.run.state == "RUN") c.ch.run.state = "PAUS";
    if (!pause && c.ch.run.state == "PAUS") c.ch.run.state = "RUN";
  });
  add("RUNNING?", [](LegacyCall& c) {
    const RunState& run = c.ch.run;
    const bool stopped = run.state == "STOP";
    // Running program 3 gives "2,0,3,1,1". When stopped, the third field is the program being
    // edited, so with program 1 the reply is "1,0,1,0,0".
    c.reply = FormatInt(RunningCode(run)) + ",0," + FormatInt(stopped ? c.ch.edit_program : run.program) + "," +
              (stopped ? "0,0" : "1,1");
  });
  add("PROG:CLE", [](LegacyCall& c) {
    // Clears every channel, not just the addressed one.
    for (auto& ch : c.inst.channels()) c.inst.ClearPrograms(ch);
  });

  add("TRG", [](LegacyCall& c) { c.inst.Trigger(); });
  // Disarms only; pending triggered values stay and are applied by the next trigger.
  add("TRIGSTOP", [](LegacyCall& c) { c.inst.set_armed(false); });
  return t;
}

}  // namespace

const std::vector<LegacyCommand>& LegacyTable() {
  // Built on the first call and kept until the program ends, so references to the table stay
  // valid.
  static const std::vector<LegacyCommand> table = BuildTable();
  return table;
}

}  // namespace vek::vekload::detail
