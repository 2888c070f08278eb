/*
 * Turns an option text of comma-separated name=value pairs into session options. Parsing stops at
 * the first mistake and reports it in the result's error, so callers must check that before using
 * the options, which may be partly filled.
 */
#include "session_options.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vek::ivi::tool {

namespace {

std::string Trim(std::string_view text) {
  // The cast keeps UTF-8 bytes above 0x7F from turning negative and counting as blank where char
  // is signed.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<bool> ParseBool(const std::string& value) {
  std::string v = Lower(value);
  if (v == "true" || v == "1" || v == "vi_true") return true;
  if (v == "false" || v == "0" || v == "vi_false") return false;
  return std::nullopt;
}

struct BoolOption {
  const char* name;  // lower case
  bool SessionOptions::*field;
};

// The names must be lower case here, because the parser lowers the user's text before comparing.
constexpr BoolOption kBoolOptions[] = {
    {"rangecheck", &SessionOptions::range_check},
    {"queryinstrstatus", &SessionOptions::query_instr_status},
    {"cache", &SessionOptions::cache},
    {"simulate", &SessionOptions::simulate},
    {"recordcoercions", &SessionOptions::record_coercions},
    {"interchangecheck", &SessionOptions::interchange_check},
};

}  // namespace

ParsedOptions ParseSessionOptions(const std::string& text) {
  ParsedOptions result;
  std::string_view rest = text;
  // "Simulate=true,Cache=false" yields the token "Simulate=true", then "Cache=false"; without a
  // comma the token is all that is left.
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    std::string_view token = rest.substr(0, comma);
    std::size_t equals = token.find('=');
    std::string name = Lower(Trim(token.substr(0, equals)));
    // Checked before the text is cut at the comma, so "DriverSetup=a,b" keeps "a,b" whole. A
    // DriverSetup without "=" falls through to the missing-value error.
    if (name == "driversetup" && equals != std::string_view::npos) {
      // The rest of the text, commas included.
      result.options.driver_setup = Trim(rest.substr(rest.find('=') + 1));
      return result;
    }
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // Blank tokens are skipped, so doubled or trailing commas do no harm.
    if (Trim(token).empty()) continue;
    if (equals == std::string_view::npos) {
      result.error = "option \"" + Trim(token) + "\" has no value";
      return result;
    }
    std::string value = Trim(token.substr(equals + 1));
    auto option = std::find_if(std::begin(kBoolOptions), std::end(kBoolOptions),
                               [&](const BoolOption& o) { return name == o.name; });
    if (option == std::end(kBoolOptions)) {
      result.error = "unknown option \"" + Trim(token.substr(0, equals)) +
                     "\" (valid: RangeCheck, QueryInstrStatus, Cache, Simulate, RecordCoercions, InterchangeCheck, "
                     "DriverSetup)";
      return result;
    }
    std::optional<bool> flag = ParseBool(value);
    if (!flag) {
      result.error = "option \"" + Trim(token.substr(0, equals)) + "\" needs true or false, not \"" + value + "\"";
      return result;
    }
    // Writes through the member pointer of the matched table row; a repeated option keeps its last
    // value.
    result.options.*(option->field) = *flag;
  }
  return result;
}

}  // namespace vek::ivi::tool
