#include "usbtmc_sysfs.h"

#include <algorithm>
#include <charconv>
#include <fstream>

namespace vek::visa {
namespace {

// First line of a small sysfs attribute (at most 256 characters).
std::optional<std::string> ReadAttribute(const std::filesystem::path& path) {
  constexpr std::size_t kMaxAttribute = 256;
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string text(kMaxAttribute, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

std::optional<unsigned> HexAttribute(const std::filesystem::path& path, unsigned max) {
  auto text = ReadAttribute(path);
  if (!text || text->empty()) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value, 16);
  if (ec != std::errc() || end != text->data() + text->size() || value > max) return std::nullopt;
  return value;
}

}  // namespace

std::vector<UsbtmcDevice> FindUsbtmcDevices(const SystemRoots& roots) {
  std::vector<UsbtmcDevice> found;
  std::error_code ec;
  const std::filesystem::path dir = roots.sysfs / "class" / "usbmisc";
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("usbtmc", 0) != 0) continue;
    std::error_code link_ec;
    std::filesystem::path intf = std::filesystem::canonical(it->path() / "device", link_ec);
    if (link_ec) continue;
    std::filesystem::path usb_device = intf.parent_path();
    auto vendor = HexAttribute(usb_device / "idVendor", 0xFFFF);
    auto product = HexAttribute(usb_device / "idProduct", 0xFFFF);
    auto number = HexAttribute(intf / "bInterfaceNumber", 0xFF);
    if (!vendor || !product || !number) continue;
    UsbtmcDevice d;
    d.vendor = static_cast<std::uint16_t>(*vendor);
    d.product = static_cast<std::uint16_t>(*product);
    d.usb_interface = static_cast<int>(*number);
    d.serial_number = ReadAttribute(usb_device / "serial").value_or("");
    // A resource name needs a serial number field.
    if (d.serial_number.empty()) d.serial_number = "NONE";
    d.node = roots.dev / name;
    found.push_back(std::move(d));
  }
  std::sort(found.begin(), found.end(),
            [](const UsbtmcDevice& a, const UsbtmcDevice& b) { return a.node < b.node; });
  return found;
}

std::optional<std::string> UsbtmcResourceName(const UsbtmcDevice& device) {
  std::string text = "USB0::" + std::to_string(device.vendor) + "::" + std::to_string(device.product) +
                     "::" + device.serial_number;
  if (device.usb_interface != 0) text += "::" + std::to_string(device.usb_interface);
  text += "::INSTR";
  // Parsing gives the canonical spelling (hex ids). A serial number that a
  // resource name cannot carry would list a name nobody can open.
  ParsedName parsed = ParseResourceName(text);
  if (parsed.status != ParseStatus::kOk) return std::nullopt;
  return parsed.address.canonical;
}

std::optional<UsbtmcDevice> MatchUsbtmc(const ResourceAddress& address,
                                        const std::vector<UsbtmcDevice>& devices) {
  const UsbtmcDevice* best = nullptr;
  for (const auto& d : devices) {
    if (d.vendor != address.vendor || d.product != address.product ||
        !EqualsIgnoringCase(d.serial_number, address.serial_number))
      continue;
    if (address.usb_interface >= 0 && d.usb_interface != address.usb_interface) continue;
    if (!best || d.usb_interface < best->usb_interface) best = &d;
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace vek::visa
