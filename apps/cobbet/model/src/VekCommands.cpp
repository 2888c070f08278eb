// The link's further commands: input, function mode, measurement, limits and
// the sequence-program commands.
#include <cmath>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "ScpiText.h"
#include "VekExchange.h"
#include "appcommon/StepData.h"
#include "cobbet/ComError.h"
#include "cobbet/Vek.h"
#include "text/number_text.h"

namespace vek::cobbet {
namespace {

using detail::CScpiCommand;

// CheckWord compares without regard to case, and the word is then sent as the caller spelled it.
const std::vector<std::u16string_view> kFunctionModes{u"CC", u"CR", u"CV", u"CP", u"CCCV", u"CRCV"};
const std::vector<std::u16string_view> kProgramModes{u"NCC", u"NCR", u"NCV", u"NCP", u"FCC", u"FCR"};

// Any non-zero value is sent as 1, so -1 or 5 cannot reach the instrument as a flag.
int Flag(int value) { return value != 0 ? 1 : 0; }

// hours x 3600 + minutes x 60 + seconds, in single precision as the editor keeps it.
float StepSeconds(const app::STEPDATA& step) {
  // For example, 1 hour, 2 minutes and 3.5 seconds give 3600 + 120 + 3.5 = 3723.5.
  const float hours = static_cast<float>(step.Hours) * 3600.0f;
  const float minutes = static_cast<float>(step.Minutes) * 60.0f;
  return hours + minutes + step.Seconds;
}

// A reply that is one number, with nothing but blanks around it.
double NumberReply(const std::string& query, const std::string& reply) {
  double value = 0;
  if (!detail::ParseDoubleToken(detail::ReplyBody(reply), value)) detail::ThrowBadReply(query, reply);
  return value;
}

// A range reply is one of the range words, with nothing but blanks around
// it: the factor it stands for.
double RangeFactor(const std::string& query, const std::string& reply,
                   std::initializer_list<std::pair<std::string_view, double>> words) {
  // The words are compared with case, unlike in CheckWord. An unknown word throws instead of
  // falling back to a factor of 1, which would scale the limits wrongly without notice.
  const std::string_view body = detail::TrimBlanks(detail::ReplyBody(reply));
  for (const auto& [word, factor] : words)
    if (body == word) return factor;
  detail::ThrowBadReply(query, reply);
}

}  // namespace

void CVek::SetInput(int on) {
  // The command is finished before the lock is taken, so one that is refused sends nothing. The
  // other setters keep the same order.
  const std::string command = CScpiCommand("INP").Integer(Flag(on)).Finish();
  Locked([&](CExchange& exchange) { exchange.Send(command); });
}

void CVek::SetShort(int on) {
  const std::string command = CScpiCommand("INP:SHOR").Integer(Flag(on)).Finish();
  Locked([&](CExchange& exchange) { exchange.Send(command); });
}

void CVek::SetFunctionMode(std::u16string_view mode) {
  // Text adds the word without quotes or checks of its own, so this check is what keeps separators
  // and line feeds out of the command.
  detail::CheckWord(mode, kFunctionModes, "the function mode");
  const std::string command = CScpiCommand("FUNC:MODE").Text(mode).Finish();
  Locked([&](CExchange& exchange) { exchange.Send(command); });
}

void CVek::MeasureCurrVoltPow(float& current, float& voltage, float& power) {
  static const std::string query = "MEAS:CURR?;VOLT?;POW?\n";
  std::string reply;
  // All three values come back in one reply to one query. The false leaves out the error query
  // that LockedThen would otherwise make after the exchange.
  Locked([&](CExchange& exchange) { reply = exchange.Query(query); }, false);
  const std::string_view body = detail::ReplyBody(reply);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t semicolon; (semicolon = body.find(';', start)) != std::string_view::npos;
       start = semicolon + 1)
    parts.push_back(body.substr(start, semicolon - start));
  // The last part has no semicolon after it: "1.0;2.0;3.0" gives two parts in the loop and the
  // third here. An empty reply still gives one empty part and fails the count below.
  parts.push_back(body.substr(start));
  float values[3];
  if (parts.size() != 3) detail::ThrowBadReply(query, reply);
  for (std::size_t i = 0; i < 3; ++i)
    if (!detail::ParseFloatToken(parts[i], values[i])) detail::ThrowBadReply(query, reply);
  // The outputs are set only after all three parts have parsed, so a failed call leaves the
  // caller's values alone.
  current = values[0];
  voltage = values[1];
  power = values[2];
}

void CVek::QueryLimits(INSTRUMENTLIMITS& limits) {
  struct LIMITQUERY {
    const char* Query;
    // A pointer to the member that receives the answer, so that one loop can fill all the limits
    // from the table.
    double INSTRUMENTLIMITS::*Out;
    bool Voltage;  // scaled by the voltage factor, else by the current one
  };
  static const LIMITQUERY kQueries[] = {
      {"CURR? MIN\n", &INSTRUMENTLIMITS::CurrMin, false}, {"CURR? MAX\n", &INSTRUMENTLIMITS::CurrMax, false},
      {"POW? MIN\n", &INSTRUMENTLIMITS::PowMin, false},   {"POW? MAX\n", &INSTRUMENTLIMITS::PowMax, false},
      {"COND? MIN\n", &INSTRUMENTLIMITS::CondMin, false}, {"COND? MAX\n", &INSTRUMENTLIMITS::CondMax, false},
      {"VOLT? MIN\n", &INSTRUMENTLIMITS::VoltMin, true},   {"VOLT? MAX\n", &INSTRUMENTLIMITS::VoltMax, true},
  };
  // Collected apart from the caller's structure. LockedThen copies it over only when the exchange
  // has ended without a failure, so limits from a broken series are not mixed with earlier ones.
  // The copy comes before any error poll, which can therefore still throw after `limits` has been
  // filled.
  INSTRUMENTLIMITS read;
  LockedThen(
      [&](CExchange& exchange) {
        // The ranges are read first because each limit is multiplied by a range factor, and under
        // the same exclusive lock, so that no other session changes a range in between.
        const double currentFactor = RangeFactor(
            "CURR:RANG?\n", exchange.Query("CURR:RANG?\n"),
            {{"LOW", 100.0}, {"MED", 10.0}, {"MEDIUM", 10.0}, {"HIGH", 1.0}});
        const double voltageFactor =
            RangeFactor("VOLT:RANG?\n", exchange.Query("VOLT:RANG?\n"), {{"LOW", 10.0}, {"HIGH", 1.0}});
        // The POW and COND limits take the current factor too: with the current range at LOW, a
        // reply of 3 to "POW? MAX" is stored as 300.
        for (const LIMITQUERY& q : kQueries)
          read.*q.Out = NumberReply(q.Query, exchange.Query(q.Query)) * (q.Voltage ? voltageFactor : currentFactor);
      },
      [&] { limits = read; });
}

void CVek::SelectProgram(long program) {
  const std::string command = CScpiCommand("PROG:NAME").Integer(program).Finish();
  Locked([&](CExchange& exchange) { exchange.Send(command); });
}

void CVek::SendProgramHeader(bool fastProgram, const PROGRAMHEADER& header) {
  // Voltage code 1 has no word and is refused just like a code outside 0 to 2.
  static const char* const kVoltageRanges[] = {"LOW", nullptr, "HIGH"};
  static const char* const kCurrentRanges[] = {"LOW", "MED", "HIGH"};
  detail::CheckWord(header.Mode, kProgramModes, "the program mode");
  // Only the part that QuoteString will take is checked; a character beyond that length is not
  // sent and does no harm.
  detail::CheckCarried(std::u16string_view(header.Memo).substr(0, kProgramMemoLength), "program memo");
  const auto rangeWord = [](const char* const (&words)[3], int code, std::string_view name) {
    const char* word = code >= 0 && code < 3 ? words[code] : nullptr;
    if (!word)
      throw CComError(E_VEK_INVALID_VALUE,
                      u"The " + detail::Widen(name) + u" code " + detail::Widen(std::to_string(code)) +
                          u" cannot be sent.");
    return detail::Widen(word);
  };
  // Every command is built before the first is sent, so a bad range code, a value that is not
  // finite or an overlong command stops the call with the instrument's program header untouched.
  std::vector<std::string> commands{
      CScpiCommand("PROG:MEMO").Text(QuoteString(header.Memo, kProgramMemoLength)).Finish(),
      CScpiCommand("PROG:MODE").Text(header.Mode).Finish(),
      CScpiCommand("PROG:VRAN").Text(rangeWord(kVoltageRanges, header.VoltageRange, "voltage range")).Finish(),
      CScpiCommand("PROG:CRAN").Text(rangeWord(kCurrentRanges, header.CurrentRange, "current range")).Finish(),
      CScpiCommand("PROG:LINP").Integer(Flag(header.LastInput)).Finish(),
      CScpiCommand("PROG:LVAL").Number(header.LastValue, 4, "the last value").Finish(),
      CScpiCommand("PROG:LOOP").Integer(header.Loop).Finish(),
  };
  // The time slice and end address go out only for a fast program, the chain target only for the
  // other kind; the unused fields of the header are ignored.
  if (fastProgram) {
    commands.push_back(CScpiCommand("PROG:FSP:TIME").Number(header.TimeSlice, 4, "the time slice").Finish());
    commands.push_back(CScpiCommand("PROG:FSP:STEP:END").Integer(header.EndAddress).Finish());
  } else {
    commands.push_back(CScpiCommand("PROG:CHA").Integer(header.ChainTo).Finish());
  }
  // One lock covers the whole list, so other sessions cannot slip commands in between. If a write
  // fails, the rest is not sent, but the commands before it have already gone out.
  Locked([&](CExchange& exchange) {
    for (const std::string& command : commands) exchange.Send(command);
  });
}

void CVek::DeleteAllNsp() {
  // A fixed text carries its own line feed, since it does not pass through Finish.
  Locked([&](CExchange& exchange) { exchange.Send("PROG:NSP:DEL:ALL\n"); });
}

void CVek::InsertNspStep(long step, const app::STEPDATA& data) {
  // The arguments are positional, so the order of these calls matters. Step 2 with value 1.5, 1
  // minute 30 seconds and only Input set gives "PROG:NSP:INS 2,1.5000,90.0000,1,0,0,0".
  const std::string command = CScpiCommand("PROG:NSP:INS")
                                  .Integer(step)
                                  .Number(data.Value, 4, "the step value")
                                  .Number(StepSeconds(data), 4, "the step time")
                                  .Integer(Flag(data.Input))
                                  .Integer(Flag(data.Ramp))
                                  .Integer(Flag(data.Trig))
                                  .Integer(Flag(data.Pause))
                                  .Finish();
  Locked([&](CExchange& exchange) { exchange.Send(command); });
}

void CVek::EditFspStep(long step, const app::STEPDATA& data) {
  // Only the value and the trigger flag are sent; the times and the Input, Ramp and Pause fields
  // of the step are not used here.
  const std::string command = CScpiCommand("PROG:FSP:EDIT")
                                  .Integer(step)
                                  .Number(data.Value, 4, "the step value")
                                  .Integer(Flag(data.Trig))
                                  .Finish();
  Locked([&](CExchange& exchange) { exchange.Send(command); });
}

void CVek::EditFspWave(long firstStep, const app::STEPDATA (&steps)[8]) {
  // Sends eight consecutive values in one command; the array reference in the signature makes the
  // compiler insist on exactly eight steps.
  CScpiCommand wave("PROG:FSP:EDIT:WAVE");
  wave.Integer(firstStep);
  for (const app::STEPDATA& step : steps) wave.Number(step.Value, 4, "a step value");
  std::vector<std::string> commands{wave.Finish()};
  // The wave command has no place for trigger flags, so each step with Trig set gets its own edit
  // after it. With firstStep 9 and only steps[2].Trig set, one extra command goes out, for step
  // 11.
  for (long i = 0; i < 8; ++i)
    if (steps[i].Trig != 0)
      commands.push_back(
          CScpiCommand("PROG:FSP:EDIT").Integer(firstStep + i).Number(steps[i].Value, 4, "a step value").Integer(1).Finish());
  Locked([&](CExchange& exchange) {
    for (const std::string& command : commands) exchange.Send(command);
  });
}

// This and the next four methods differ only in the word after PROG:STAT. None of them asks for
// the program's present state first.
void CVek::RunProgram() {
  Locked([&](CExchange& exchange) { exchange.Send("PROG:STAT RUN\n"); });
}
void CVek::TrigRunProgram() {
  Locked([&](CExchange& exchange) { exchange.Send("PROG:STAT TRUN\n"); });
}
void CVek::PauseProgram() {
  Locked([&](CExchange& exchange) { exchange.Send("PROG:STAT PAUS\n"); });
}
void CVek::ContinueProgram() {
  Locked([&](CExchange& exchange) { exchange.Send("PROG:STAT CONT\n"); });
}
void CVek::StopProgram() {
  Locked([&](CExchange& exchange) { exchange.Send("PROG:STAT STOP\n"); });
}

void CVek::QueryProgramState(PROGRAMSTATE& state) {
  static const std::string query = "PROG:EXEC?\n";
  std::string reply;
  Locked([&](CExchange& exchange) { reply = exchange.Query(query); }, false);
  const std::vector<std::string_view> tokens = detail::SplitTokens(detail::ReplyBody(reply));
  // One state word and four numbers are expected. As SplitTokens drops empty fields, the count is
  // what reveals a missing one before the values could shift places.
  if (tokens.size() != 5 || tokens[0].size() > 255) detail::ThrowBadReply(query, reply);
  int numbers[4];
  for (std::size_t i = 0; i < 4; ++i)
    if (!detail::ParseIntToken(tokens[i + 1], numbers[i])) {
      // The elapsed time comes with a fraction: its whole part counts.
      double value = 0;
      // The negated comparison also refuses a NaN, and the bound lies below the largest int
      // (2147483647), so the cast below is always defined. A token "12.75" becomes 12.
      if (!detail::ParseDoubleToken(tokens[i + 1], value) || !(std::fabs(value) < 2.0e9))
        detail::ThrowBadReply(query, reply);
      numbers[i] = static_cast<int>(value);
    }
  // Filled in only after every token has been read, so a bad reply leaves the caller's state
  // unchanged.
  state.State = detail::Widen(tokens[0]);
  state.Value1 = numbers[0];
  state.Value2 = numbers[1];
  state.Value3 = static_cast<std::int16_t>(numbers[2]);
  state.Value4 = static_cast<std::int16_t>(numbers[3]);
}

}  // namespace vek::cobbet
