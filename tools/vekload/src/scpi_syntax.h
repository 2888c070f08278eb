#pragma once
// SCPI message syntax: program message units, the header path rules of
// compound messages, header patterns with short and long forms, parameters.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek::vekload::detail {

// One node of a header pattern, e.g. "CURRent" (short CURR, long CURRENT),
// "[STEP]" (may be left out) or "ISUM#" (takes a numeric suffix).
struct HeaderNode {
  std::string short_form;
  std::string long_form;
  bool optional = false;
  bool numeric_suffix = false;
};

struct HeaderPattern {
  std::vector<HeaderNode> nodes;
  bool common = false;  // "*IDN"
  bool query = false;
};

// Pattern text: nodes joined by ':', an optional trailing '?', e.g.
// "PROGram:FSP:[STEP]:END?" or "*IDN?".
HeaderPattern CompilePattern(std::string_view text);

// A parsed program message unit.
struct MessageUnit {
  std::vector<std::string> nodes;  // full path (compound prefix applied); "*IDN" for common
  bool common = false;
  bool query = false;
  std::string params;
};

// Splits a message at ';' outside quoted strings; nullopt when a quote is
// left open.
std::optional<std::vector<std::string>> SplitUnits(std::string_view message);

// Parses one unit. `path` is the compound prefix: empty at the start of a
// message, updated to the unit's header minus its last node (a common
// command leaves it alone). nullopt: a malformed header.
std::optional<MessageUnit> ParseUnit(std::string_view unit, std::vector<std::string>& path);

// Matches a unit against a pattern; suffixes of '#' nodes go to `suffixes`
// (1 where the suffix is left out).
bool MatchHeader(const HeaderPattern& pattern, const MessageUnit& unit, std::vector<int>& suffixes);

// Parameters split at ',' outside quotes, each trimmed; none for blank text.
std::vector<std::string> SplitParams(std::string_view params);

// A quoted string parameter ("..." or '...', the quote doubled inside).
std::optional<std::string> Unquote(std::string_view param);
std::string Quote(std::string_view text);

}  // namespace vek::vekload::detail
