/*
 * Splits a message into units and runs them in order against a command table built once, on first
 * use. Each unit is parsed with the header path left by the one before, looked up, and handed to
 * its handler with the selected channel. Failures go to the instrument's error queue, and query
 * replies are collected and joined.
 */
#include "scpi_engine.h"

#include <vector>

#include "scpi_call.h"

namespace vek::vekload::detail {
namespace {

const std::vector<ScpiCommand>& Table() {
  static const std::vector<ScpiCommand> table = [] {
    std::vector<ScpiCommand> t;
    AddSystemCommands(t);
    AddChannelCommands(t);
    AddProgramCommands(t);
    AddMemoryCommands(t);
    return t;
  }();
  return table;
}

// The first entry that fits both model and header wins, so table order matters if two entries
// accept the same header. MatchHeader refills suffixes on every try.
const ScpiCommand* Lookup(const Instrument& inst, const MessageUnit& unit, std::vector<int>& suffixes) {
  for (const auto& command : Table())
    if (inst.Has(command.models) && MatchHeader(command.pattern, unit, suffixes)) return &command;
  return nullptr;
}

// Codes -100 to -199 end the message; another code, such as -222, drops only its own unit.
bool IsCommandError(int code) { return code <= -100 && code > -200; }

}  // namespace

std::optional<std::string> ExecuteScpi(Instrument& inst, std::string_view message) {
  const auto units = SplitUnits(message);
  if (!units) {
    inst.errors().Push(kSyntaxError);
    return std::nullopt;
  }
  std::vector<std::string> replies;
  std::vector<std::string> path;
  std::vector<int> suffixes;
  for (std::size_t i = 0; i < units->size(); ++i) {
    const std::string& text = (*units)[i];
    if (text.find_first_not_of(" \t") == std::string::npos) {
      if (i + 1 == units->size()) break;  // a trailing ';' is harmless
      inst.errors().Push(kSyntaxError);
      break;
    }
    try {
      const auto unit = ParseUnit(text, path);
      if (!unit) throw InstrumentError{kSyntaxError};
      const ScpiCommand* command = Lookup(inst, *unit, suffixes);
      if (!command) throw InstrumentError{kUndefinedHeader};
      ScpiCall call{inst, inst.Selected(), suffixes, SplitParams(unit->params), {}};
      command->handler(call);
      if (unit->query) replies.push_back(std::move(call.reply));
    } catch (const InstrumentError& e) {
      inst.errors().Push(e.code);
      if (IsCommandError(e.code)) break;  // the parser gives up on the rest
    }
  }
  if (replies.empty()) return std::nullopt;
  std::string out = replies.front();
  for (std::size_t i = 1; i < replies.size(); ++i) out += ";" + replies[i];
  return out;
}

}  // namespace vek::vekload::detail
