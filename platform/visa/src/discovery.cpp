#include "discovery.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <unordered_set>

namespace vek::visa {
namespace {

// The number after `prefix` when the rest of `name` is only digits.
std::optional<int> NumberAfter(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view digits = name.substr(prefix.size());
  if (digits.size() > 6) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

struct Port {
  int group;  // ttyS first, then ttyUSB, then ttyACM
  int number;
  std::string name;
};

std::vector<std::string> SerialPorts(const std::filesystem::path& dev) {
  std::vector<Port> ports;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dev, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    int group = 0;
    for (std::string_view prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
      if (auto n = NumberAfter(file, prefix)) {
        std::error_code type_ec;
        if (std::filesystem::is_character_file(it->path(), type_ec))
          ports.push_back({group, *n, group == 0 ? "ASRL" + std::to_string(*n + 1) + "::INSTR"
                                                 : "ASRL" + it->path().string() + "::INSTR"});
        break;
      }
      ++group;
    }
  }
  std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) {
    return a.group != b.group ? a.group < b.group : a.number < b.number;
  });
  std::vector<std::string> names;
  for (auto& p : ports) names.push_back(std::move(p.name));
  return names;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct FoldedHash {
  std::size_t operator()(std::string_view s) const {
    std::size_t h = 14695981039346656037ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(FoldAscii(c))) * 1099511628211ull;
    return h;
  }
};

struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const { return EqualsIgnoringCase(a, b); }
};

}  // namespace

std::vector<std::string> ListResources(const std::vector<Alias>& aliases, const SystemRoots& roots) {
  std::vector<std::string> all;
  all.reserve(aliases.size());
  for (const auto& alias : aliases) all.push_back(alias.name);
  for (auto& port : SerialPorts(roots.dev)) all.push_back(std::move(port));
  for (const auto& device : FindUsbtmcDevices(roots))
    if (auto name = UsbtmcResourceName(device)) all.push_back(std::move(*name));
  // Each name once, as first seen, compared ignoring case: one hash look-up
  // per name, so the cost stays linear in the number of aliases.
  std::unordered_set<std::string_view, FoldedHash, FoldedEqual> seen;
  seen.reserve(all.size());
  std::vector<char> first(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) first[i] = seen.insert(all[i]).second;
  std::vector<std::string> names;
  names.reserve(seen.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    if (first[i]) names.push_back(std::move(all[i]));
  return names;
}

}  // namespace vek::visa
