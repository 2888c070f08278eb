#include "alias_file.h"

#include <fstream>

#include "visa/visacom.h"

namespace vek::visa {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool IsKnownType(int type) {
  return type == INTF_GPIB || type == INTF_ASRL || type == INTF_TCPIP || type == INTF_USB;
}

bool ParseLine(std::string_view line, Alias* out) {
  line = Trim(line);
  if (line.empty() || line.front() == '#') return false;
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view name = Trim(line.substr(0, eq));
  std::string_view rhs = Trim(line.substr(eq + 1));
  if (name.empty() || rhs.empty()) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F) return false;

  std::size_t blank = rhs.find_first_of(" \t");
  std::string_view target_text = rhs.substr(0, blank);
  std::string_view options = blank == std::string_view::npos ? std::string_view{} : Trim(rhs.substr(blank));

  ParsedName target = ParseResourceName(target_text);
  if (target.status != ParseStatus::kOk || target.address.kind == ResourceKind::kGpib) return false;

  int type = 0;
  if (!options.empty()) {
    if (options.size() < 6 || !EqualsIgnoringCase(options.substr(0, 5), "type=")) return false;
    std::string_view digits = options.substr(5);
    if (digits.size() != 1 || digits[0] < '0' || digits[0] > '9') return false;
    type = digits[0] - '0';
    if (!IsKnownType(type)) return false;
  }

  ParsedName parsed_name = ParseResourceName(name);
  out->name = parsed_name.status == ParseStatus::kOk ? parsed_name.address.canonical : std::string(name);
  if (type == 0 && parsed_name.status == ParseStatus::kOk) type = InterfaceTypeOf(parsed_name.address.kind);
  if (type == 0) type = InterfaceTypeOf(target.address.kind);
  out->interface_type = static_cast<SHORT>(type);
  out->target = std::move(target.address);
  return true;
}

}  // namespace

std::vector<Alias> ParseAliases(std::string_view text) {
  std::vector<Alias> aliases;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    Alias alias;
    if (ParseLine(line, &alias)) aliases.push_back(std::move(alias));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return aliases;
}

std::vector<Alias> LoadAliases(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text;
  char chunk[4096];
  while (text.size() < kMaxAliasFileSize) {
    in.read(chunk, sizeof chunk);
    if (in.gcount() <= 0) break;
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (text.size() > kMaxAliasFileSize) text.resize(kMaxAliasFileSize);
  return ParseAliases(text);
}

}  // namespace vek::visa
