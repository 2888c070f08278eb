#include "discovery.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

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

}  // namespace

std::vector<std::string> ListResources(const std::vector<Alias>& aliases, const SystemRoots& roots) {
  std::vector<std::string> names;
  auto add = [&](std::string name) {
    for (const auto& n : names)
      if (EqualsIgnoringCase(n, name)) return;
    names.push_back(std::move(name));
  };
  for (const auto& alias : aliases) add(alias.name);
  for (auto& port : SerialPorts(roots.dev)) add(std::move(port));
  for (const auto& device : FindUsbtmcDevices(roots))
    if (auto name = UsbtmcResourceName(device)) add(std::move(*name));
  return names;
}

}  // namespace vek::visa
