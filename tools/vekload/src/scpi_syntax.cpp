/*
 * Turns command patterns and message text into comparable lists of header nodes, and takes
 * parameters apart. CompilePattern prepares each pattern once; at run time SplitUnits cuts the
 * message, ParseUnit completes each header from the path, MatchHeader compares the two and
 * SplitParams cuts the parameters. The path is state the caller keeps for one message, so its
 * units must be parsed in order. Quoted text is respected at both cuts, so a separator inside a
 * string does not split it.
 */
#include "scpi_syntax.h"

#include "number_text.h"

namespace vek::vekload::detail {
namespace {

bool IsHeaderChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The parts are views into text, which must outlive them. There is always at least one part, even
// for empty text, and the quotes stay in: "a;b";c cut at ';' gives "a;b" and c.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char sep, bool& open_quote) {
  std::vector<std::string_view> parts;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote reopens at the next char
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == sep) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  open_quote = quote != 0;
  return parts;
}

// CURRent gives the short form CURR and the long form CURRENT. Brackets are removed before the '#'
// is looked for, so a node can be both optional and numbered.
HeaderNode CompileNode(std::string_view text) {
  HeaderNode node;
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    node.optional = true;
    text = text.substr(1, text.size() - 2);
  }
  if (!text.empty() && text.back() == '#') {
    node.numeric_suffix = true;
    text.remove_suffix(1);
  }
  for (char c : text) {
    // The short form ends at the first lowercase letter, so a pattern must start with its
    // capitals.
    if (c >= 'a' && c <= 'z') break;
    node.short_form += c;
  }
  node.long_form = ToUpper(text);
  return node;
}

// Only the two exact forms match, in any case: CURR and CURRENT do, CURRE does not. A numbered
// node typed without digits counts as suffix 1.
bool NodeMatches(const HeaderNode& node, std::string_view typed, std::vector<int>& suffixes) {
  std::string_view word = typed;
  int suffix = 1;
  if (node.numeric_suffix) {
    std::size_t end = word.size();
    while (end > 0 && word[end - 1] >= '0' && word[end - 1] <= '9') --end;
    if (end < word.size()) {
      const auto number = ParseInt(word.substr(end));
      // At most six digits are taken, which keeps the number well inside int.
      if (!number || word.size() - end > 6) return false;
      suffix = static_cast<int>(*number);
      word = word.substr(0, end);
    }
  }
  if (!EqualsNoCase(word, node.short_form) && !EqualsNoCase(word, node.long_form)) return false;
  if (node.numeric_suffix) suffixes.push_back(suffix);
  return true;
}

// Tries to use the node first and to skip it second. For INPut:[STATe] and a typed INP, the second
// node finds no word left, is skipped as optional, and both lists end together. Both must be used
// up for a match.
bool MatchFrom(const std::vector<HeaderNode>& nodes, std::size_t n, const std::vector<std::string>& typed,
               std::size_t t, std::vector<int>& suffixes) {
  if (n == nodes.size()) return t == typed.size();
  const std::size_t mark = suffixes.size();
  if (t < typed.size() && NodeMatches(nodes[n], typed[t], suffixes) &&
      MatchFrom(nodes, n + 1, typed, t + 1, suffixes))
    return true;
  // Drops suffixes recorded by the attempt that failed, so that they do not mix with those of the
  // next one.
  suffixes.resize(mark);
  return nodes[n].optional && MatchFrom(nodes, n + 1, typed, t, suffixes);
}

}  // namespace

HeaderPattern CompilePattern(std::string_view text) {
  HeaderPattern pattern;
  if (!text.empty() && text.back() == '?') {
    pattern.query = true;
    text.remove_suffix(1);
  }
  if (!text.empty() && text.front() == '*') {
    pattern.common = true;
    // The '*' stays part of the name, just as ParseUnit keeps it, so the two can be compared
    // directly.
    pattern.nodes.push_back({ToUpper(text), ToUpper(text), false, false});
    return pattern;
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t colon = text.find(':', start);
    const std::size_t end = colon == std::string_view::npos ? text.size() : colon;
    pattern.nodes.push_back(CompileNode(text.substr(start, end - start)));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return pattern;
}

std::optional<std::vector<std::string>> SplitUnits(std::string_view message) {
  bool open = false;
  auto parts = SplitOutsideQuotes(message, ';', open);
  // An unclosed quote rejects the whole message, since it is unclear where its units end.
  if (open) return std::nullopt;
  std::vector<std::string> units;
  units.reserve(parts.size());
  for (auto part : parts) units.emplace_back(part);
  return units;
}

// Returns nullopt for a malformed header, with path unchanged. Names are not checked against the
// table here, so even an unknown header moves the path for the next unit.
std::optional<MessageUnit> ParseUnit(std::string_view unit, std::vector<std::string>& path) {
  while (!unit.empty() && IsBlank(unit.front())) unit.remove_prefix(1);
  std::size_t end = 0;
  while (end < unit.size() && !IsBlank(unit[end])) ++end;
  std::string_view header = unit.substr(0, end);
  MessageUnit out;
  out.params = std::string(Trim(unit.substr(end)));
  if (!header.empty() && header.back() == '?') {
    out.query = true;
    header.remove_suffix(1);
  }
  if (header.empty()) return std::nullopt;

  if (header.front() == '*') {
    if (header.size() < 2) return std::nullopt;
    for (char c : header.substr(1))
      if (!IsHeaderChar(c)) return std::nullopt;
    // Common commands neither use nor change the path, so one may stand between two units that
    // share it.
    out.common = true;
    out.nodes.push_back(ToUpper(header));
    return out;
  }

  const bool absolute = header.front() == ':';
  if (absolute) header.remove_prefix(1);
  std::vector<std::string> typed;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = header.find(':', start);
    const std::string_view node = header.substr(start, colon == std::string_view::npos ? std::string_view::npos
                                                                                          : colon - start);
    // Catches doubled and trailing colons, and a lone ':' whose header is empty by now.
    if (node.empty()) return std::nullopt;
    for (char c : node)
      if (!IsHeaderChar(c)) return std::nullopt;
    typed.emplace_back(node);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (!absolute) out.nodes = path;
  out.nodes.insert(out.nodes.end(), typed.begin(), typed.end());
  // The path is everything but the last node. After CURR:PROT 5 it is CURR, so a following SLEW 2
  // is read as CURR:SLEW; a leading colon starts again from the root.
  path.assign(out.nodes.begin(), out.nodes.end() - 1);
  return out;
}

bool MatchHeader(const HeaderPattern& pattern, const MessageUnit& unit, std::vector<int>& suffixes) {
  if (pattern.common != unit.common || pattern.query != unit.query) return false;
  suffixes.clear();
  if (pattern.common) return pattern.nodes.front().long_form == unit.nodes.front();
  return MatchFrom(pattern.nodes, 0, unit.nodes, 0, suffixes);
}

std::vector<std::string> SplitParams(std::string_view params) {
  std::vector<std::string> out;
  // Blank text means no parameters, whereas an empty place between commas counts as one: 1,,2
  // gives three, the middle one empty. This is why ExpectArgs can tell a missing list from an
  // empty entry.
  if (Trim(params).empty()) return out;
  bool open = false;
  for (auto part : SplitOutsideQuotes(params, ',', open)) out.emplace_back(Trim(part));
  return out;
}

std::optional<std::string> Unquote(std::string_view param) {
  param = Trim(param);
  if (param.size() < 2) return std::nullopt;
  const char quote = param.front();
  if ((quote != '"' && quote != '\'') || param.back() != quote) return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i + 1 < param.size(); ++i) {
    if (param[i] == quote) {
      // An inner quote must be doubled, and the pair must not include the closing quote: "a""b"
      // gives a"b, while "a"" is refused.
      if (i + 2 >= param.size() || param[i + 1] != quote) return std::nullopt;
      ++i;
    }
    out += param[i];
  }
  return out;
}

// Only double quotes need doubling because the text is always wrapped in them; Unquote reverses
// this.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace vek::vekload::detail
