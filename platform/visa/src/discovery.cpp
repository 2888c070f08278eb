/*
 * Lists the serial ports and usbtmc devices present and removes repeated names. The sets hold
 * views, not copies, so the strings behind them must stay in place while a set is still searched
 * or filled.
 */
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
  // Six digits at most, so the value fits an int and adding 1 for the ASRL number cannot overflow.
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
  // A directory that cannot be opened gives an empty list, and an error midway ends the scan with
  // the ports found so far.
  for (std::filesystem::directory_iterator it(dev, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    int group = 0;
    for (std::string_view prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
      if (auto n = NumberAfter(file, prefix)) {
        // A separate error code, so a node that vanishes during the scan is skipped without ending
        // the loop.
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
    // Sorts by number rather than by text, which puts ttyUSB2 before ttyUSB10.
    return a.group != b.group ? a.group < b.group : a.number < b.number;
  });
  std::vector<std::string> names;
  for (auto& p : ports) names.push_back(std::move(p.name));
  return names;
}

}  // namespace

// Names that FoldedNameEqual treats as equal must hash alike, so letters are folded before they
// are mixed in.
std::size_t FoldedNameHash::operator()(std::string_view name) const {
  std::size_t h = 14695981039346656037ull;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return h;
}

std::vector<std::string> ListDevices(const SystemRoots& roots) {
  std::vector<std::string> names = SerialPorts(roots.dev);
  const std::vector<UsbtmcDevice> devices = FindUsbtmcDevices(roots);
  for (const auto& device : devices)
    if (auto name = UsbtmcResourceName(device, devices)) names.push_back(std::move(*name));
  return names;
}

std::vector<std::string> UniqueNames(std::vector<std::string> names) {
  // One hash look-up per name, so the cost stays linear in their number.
  FoldedNameSet seen;
  seen.reserve(names.size());
  std::vector<char> first(names.size());
  // Marks first occurrences in a pass of its own: moving a string out earlier would spoil the
  // views that later look-ups compare with.
  for (std::size_t i = 0; i < names.size(); ++i) first[i] = seen.insert(names[i]).second;
  std::vector<std::string> unique;
  unique.reserve(seen.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    if (first[i]) unique.push_back(std::move(names[i]));
  return unique;
}

// The result points into `devices`, which must outlive it and stay unchanged.
std::vector<std::string_view> NewNames(const FoldedNameSet& taken, const std::vector<std::string>& devices) {
  std::vector<std::string_view> fresh;
  FoldedNameSet seen;
  for (const std::string& name : devices)
    if (!taken.contains(name) && seen.insert(name).second) fresh.push_back(name);
  return fresh;
}

}  // namespace vek::visa
