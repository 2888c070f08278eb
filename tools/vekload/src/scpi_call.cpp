/*
 * Checks and converts a command's text parameters, and builds the table entries and reply texts
 * that the command files share. A handler first calls ExpectArgs and then the readers, because the
 * readers index args with at(), whose std::out_of_range is not the InstrumentError that
 * ExecuteScpi catches. Failed checks leave as InstrumentError, so a handler that reads before it
 * assigns changes nothing on bad input.
 */
#include "scpi_call.h"

#include "number_text.h"

namespace vek::vekload::detail {

void ScpiCall::ExpectArgs(std::size_t min, std::size_t max) const {
  if (args.size() < min) throw InstrumentError{kMissingParameter};
  if (args.size() > max) throw InstrumentError{kParameterNotAllowed};
}

double ScpiCall::Real(std::size_t i) const {
  const auto value = ParseReal(args.at(i));
  if (!value) throw InstrumentError{kDataTypeError};
  return *value;
}

long long ScpiCall::Int(std::size_t i, long long min, long long max) const {
  const auto value = ParseInt(args.at(i));
  // Text that only ParseReal accepts is a number of the wrong kind, so it gets a different code
  // from text that is no number.
  if (!value) throw InstrumentError{ParseReal(args.at(i)) ? kIllegalParameterValue : kDataTypeError};
  if (*value < min || *value > max) throw InstrumentError{kDataOutOfRange};
  return *value;
}

// Besides ON and OFF any integer counts, and every nonzero one is true, so -3 reads as true.
bool ScpiCall::Bool(std::size_t i) const {
  if (IsWord(i, "ON")) return true;
  if (IsWord(i, "OFF")) return false;
  const auto value = ParseInt(args.at(i));
  if (!value) throw InstrumentError{kDataTypeError};
  return *value != 0;
}

std::string ScpiCall::String(std::size_t i) const {
  const auto text = Unquote(args.at(i));
  if (!text) throw InstrumentError{kDataTypeError};
  return *text;
}

std::string ScpiCall::Word(std::size_t i, std::span<const std::string_view> words) const {
  const std::string& arg = args.at(i);
  for (std::string_view choice : words) {
    if (choice.empty()) continue;
    const std::string_view reply = choice.substr(0, choice.find('|'));
    std::size_t start = 0;
    while (start <= choice.size()) {
      const std::size_t bar = choice.find('|', start);
      // Without a further bar, npos serves as the length and takes the rest: "medium" against
      // "MED|MEDIUM" matches on the second pass and returns "MED".
      const std::string_view spelling = choice.substr(start, bar == std::string_view::npos ? bar : bar - start);
      if (EqualsNoCase(arg, spelling)) return std::string(reply);
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
  }
  throw InstrumentError{kIllegalParameterValue};
}

bool ScpiCall::IsWord(std::size_t i, std::string_view word) const {
  return i < args.size() && EqualsNoCase(args[i], word);
}

void Add(std::vector<ScpiCommand>& table, std::string_view pattern, unsigned models, ScpiHandler handler) {
  table.push_back({CompilePattern(pattern), models, std::move(handler)});
}

std::string Num(double value) { return FormatFixed(value, 5); }
std::string Num4(double value) { return FormatFixed(value, 4); }
std::string Flag(bool value) { return value ? "1" : "0"; }

}  // namespace vek::vekload::detail
