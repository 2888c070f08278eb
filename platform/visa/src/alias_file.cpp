/*
 * Turns the text of an alias file into aliases and a list of rejected lines. Reading is split from
 * parsing, so a caller can take the raw text, compare it and parse only when needed. Each line is
 * judged on its own: it yields an alias, a problem with its line number, or nothing when blank or
 * a comment, so a bad line never costs the others. The resource name parser checks the target and
 * also decides whether the alias name is itself a resource name.
 */
#include "alias_file.h"

#include <fstream>

#include "visa/visacom.h"

namespace vek::visa {
namespace {

// Carriage return counts as blank because lines are split at line feeds only; in a CRLF file it
// would otherwise stick to the last word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The line without its comment: '#' at its start or after a blank.
std::string_view WithoutComment(std::string_view line) {
  // A '#' inside a word stays part of it: "a#b = ..." keeps its name, while "a #b" is cut after
  // the blank.
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1]))) return line.substr(0, i);
  return line;
}

bool IsKnownType(int type) {
  return type == INTF_GPIB || type == INTF_ASRL || type == INTF_TCPIP || type == INTF_USB;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

constexpr const char* kForm = "expected <name> = <target> [type=<n>]";

// Fills *out, or returns why the line is not an alias. Blank and comment
// lines give neither (nullopt and out untouched is signalled by `skip`).
std::string ParseLine(std::string_view line, Alias* out, bool* skip) {
  line = Trim(WithoutComment(line));
  *skip = line.empty();
  if (*skip) return {};
  // The first '=' splits the line, so the one in "type=" stays on the right: "dmm = ASRL3::INSTR
  // type=1" gives name "dmm", target "ASRL3::INSTR" and options "type=1".
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::string("no '=': ") + kForm;
  std::string_view name = Trim(line.substr(0, eq));
  std::string_view rhs = Trim(line.substr(eq + 1));
  if (name.empty()) return std::string("no name before '=': ") + kForm;
  if (rhs.empty()) return "no target after '=' for " + Quoted(name);
  for (char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F)
      return "name " + Quoted(name) + " has blanks or characters other than printable ASCII";

  std::size_t blank = rhs.find_first_of(" \t");
  std::string_view target_text = rhs.substr(0, blank);
  std::string_view options = blank == std::string_view::npos ? std::string_view{} : Trim(rhs.substr(blank));

  ParsedName target = ParseResourceName(target_text);
  if (target.status != ParseStatus::kOk)
    return "target " + Quoted(target_text) + " is not usable: " + target.problem;
  // Such a name parses well, so the status check above lets it through and it needs its own
  // refusal.
  if (target.address.kind == ResourceKind::kGpib)
    return "target " + Quoted(target_text) + " is a GPIB name; a target must be a serial, USB or socket resource";

  int type = 0;
  if (!options.empty()) {
    // Six characters are "type=" plus at least one digit; a blank anywhere, as in "type= 4", is
    // refused.
    if (options.size() < 6 || !EqualsIgnoringCase(options.substr(0, 5), "type=") ||
        options.find_first_of(" \t") != std::string_view::npos)
      return "unexpected " + Quoted(options) + " after the target (only type=<n> may follow)";
    std::string_view digits = options.substr(5);
    // Anything but a single digit leaves type at 0, which is no known type, so "type=12" fails
    // below.
    if (digits.size() == 1 && digits[0] >= '0' && digits[0] <= '9') type = digits[0] - '0';
    if (!IsKnownType(type))
      return Quoted(options) + " is not an interface type (1 GPIB, 4 serial, 6 TCP/IP, 7 USB)";
  }

  // From here nothing fails, so *out is written only for a good line. The type comes from the
  // option first, then from a name that is a resource name, then from the target.
  ParsedName parsed_name = ParseResourceName(name);
  out->name = parsed_name.status == ParseStatus::kOk ? parsed_name.address.canonical : std::string(name);
  if (type == 0 && parsed_name.status == ParseStatus::kOk) type = InterfaceTypeOf(parsed_name.address.kind);
  if (type == 0) type = InterfaceTypeOf(target.address.kind);
  out->interface_type = static_cast<SHORT>(type);
  out->target = std::move(target.address);
  return {};
}

}  // namespace

AliasFile ParseAliasFile(std::string_view text) {
  AliasFile file;
  int number = 0;
  while (!text.empty()) {
    ++number;
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    Alias alias;
    bool skip = false;
    std::string problem = ParseLine(line, &alias, &skip);
    if (!problem.empty())
      file.problems.push_back({number, std::move(problem)});
    else if (!skip)
      file.aliases.push_back(std::move(alias));
    // Without this exit a last line lacking a line feed would loop forever: npos + 1 wraps to 0
    // and removes nothing.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return file;
}

std::vector<Alias> ParseAliases(std::string_view text) { return ParseAliasFile(text).aliases; }

std::string ReadAliasText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text;
  char chunk[4096];
  while (text.size() < kMaxAliasFileSize) {
    in.read(chunk, sizeof chunk);
    // The last, partial chunk sets the stream's fail state but still counts its bytes, so the
    // count decides, not the state.
    if (in.gcount() <= 0) break;
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  // The loop checks the size before a whole chunk is added, so the text can overshoot the limit.
  if (text.size() > kMaxAliasFileSize) text.resize(kMaxAliasFileSize);
  return text;
}

AliasFile ReadAliasFile(const std::filesystem::path& path) { return ParseAliasFile(ReadAliasText(path)); }

std::vector<Alias> LoadAliases(const std::filesystem::path& path) { return ReadAliasFile(path).aliases; }

std::string DescribeProblems(const std::filesystem::path& path, const std::vector<AliasProblem>& problems) {
  if (problems.empty()) return {};
  constexpr std::size_t kShown = 5;  // enough to find them; the rest are counted
  std::string text = path.string() + " has lines that are not aliases (";
  for (std::size_t i = 0; i < problems.size() && i < kShown; ++i)
    text += (i == 0 ? "line " : "; line ") + std::to_string(problems[i].line) + ": " + problems[i].reason;
  // Seven problems show five reasons and "; and 2 more".
  if (problems.size() > kShown) text += "; and " + std::to_string(problems.size() - kShown) + " more";
  return text + ")";
}

}  // namespace vek::visa
