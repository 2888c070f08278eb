/*
 * Splits a message into units, finds each unit's command in the table and runs its handler on the
 * selected channel or on every channel. Handlers read their arguments through the LegacyCall
 * readers, which report bad input by throwing InstrumentError. The loop catches that error for
 * each unit and pushes its code to the instrument's errors, so later units still run. Replies keep
 * the order of their queries.
 */
#include "legacy_engine.h"

#include "number_text.h"

namespace vek::vekload::detail {
namespace {

const LegacyCommand* Lookup(std::string_view header) {
  // Table headers are upper case, so folding the input once makes the match ignore case. The whole
  // header has to match: "ISET" does not find "ISET?".
  const std::string upper = ToUpper(header);
  for (const auto& command : LegacyTable())
    if (command.header == upper) return &command;
  return nullptr;
}

std::vector<std::string> SplitArgs(std::string_view params) {
  std::vector<std::string> out;
  params = Trim(params);
  // Blank parameters mean no arguments, while "1,,2" gives three, the middle one empty; an empty
  // one counts for ExpectArgs but fails in Real and Int.
  if (params.empty()) return out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = params.find(',', start);
    out.emplace_back(Trim(params.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

void LegacyCall::ExpectArgs(std::size_t min, std::size_t max) const {
  if (args.size() < min || args.size() > max) throw InstrumentError{kLegacyArgument};
}

double LegacyCall::Real(std::size_t i) const {
  // A missing argument makes at() throw std::out_of_range, which ExecuteLegacy does not catch, so
  // a handler checks the count with ExpectArgs first.
  const auto value = ParseReal(args.at(i));
  if (!value) throw InstrumentError{kLegacyArgument};
  return *value;
}

long long LegacyCall::Int(std::size_t i, long long min, long long max) const {
  const auto value = ParseInt(args.at(i));
  if (!value || *value < min || *value > max) throw InstrumentError{kLegacyArgument};
  return *value;
}

bool LegacyCall::Bool(std::size_t i) const { return Int(i, 0, 1) != 0; }

std::optional<std::string> ExecuteLegacy(Instrument& inst, std::string_view message) {
  std::vector<std::string> replies;
  std::size_t start = 0;
  while (start <= message.size()) {
    const std::size_t semi = message.find(';', start);
    std::string_view unit = Trim(message.substr(start, semi == std::string_view::npos ? semi : semi - start));
    // One past the size ends the loop. A start equal to the size still gets a pass, which yields
    // an empty unit and is skipped, as after a trailing ';'.
    start = semi == std::string_view::npos ? message.size() + 1 : semi + 1;
    if (unit.empty()) continue;

    bool all_channels = false;
    if (unit.size() >= 2 && unit.substr(unit.size() - 2) == "@@") {
      all_channels = true;
      unit = Trim(unit.substr(0, unit.size() - 2));
    }
    std::size_t blank = unit.find_first_of(" \t");
    const std::string_view header = unit.substr(0, blank);
    const std::string_view params = blank == std::string_view::npos ? std::string_view{} : unit.substr(blank);
    try {
      const LegacyCommand* command = Lookup(header);
      if (!command) throw InstrumentError{kLegacySyntax};
      const bool query = command->header.back() == '?';
      // A query runs once, on the selected channel, even with "@@", so it adds a single reply.
      if (all_channels && !query) {
        for (auto& ch : inst.channels()) {
          // Each channel gets a fresh call with its own arguments. An error from one channel
          // leaves this loop, so the channels after it are not run for this unit.
          LegacyCall call{inst, ch, SplitArgs(params), {}};
          command->handler(call);
        }
      } else {
        LegacyCall call{inst, inst.Selected(), SplitArgs(params), {}};
        command->handler(call);
        if (query) replies.push_back(std::move(call.reply));
      }
    } catch (const InstrumentError& e) {
      inst.errors().Push(e.code);
    }
  }
  if (replies.empty()) return std::nullopt;
  std::string out = replies.front();
  for (std::size_t i = 1; i < replies.size(); ++i) out += ";" + replies[i];
  return out;
}

}  // namespace vek::vekload::detail
