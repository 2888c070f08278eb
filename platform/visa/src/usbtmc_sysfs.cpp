/*
 * Lists the usbtmc devices that sysfs shows and translates between them and USB resource names.
 * The finder builds one record per interface, reading the ids and serial number from the attribute
 * files. Naming and matching both work on that list and depend on each other: a name is given out
 * only after it has been parsed and matched back to the same device node. Both must therefore
 * agree on what the serial field holds, be it a serial number, the word for none, or a marked
 * port. No state is kept between calls.
 */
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
  // The buffer starts at full size and is then cut to what arrived; a file shorter than the limit
  // sets the stream's fail bit, so gcount() is what counts.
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
  // The whole text must be hex digits: "0957" gives 0x957, but "0x957" is refused because
  // from_chars takes no prefix and stops at the x.
  if (ec != std::errc() || end != text->data() + text->size() || value > max) return std::nullopt;
  return value;
}

}  // namespace

std::vector<UsbtmcDevice> FindUsbtmcDevices(const SystemRoots& roots) {
  std::vector<UsbtmcDevice> found;
  std::error_code ec;
  const std::filesystem::path dir = roots.sysfs / "class" / "usbmisc";
  // The error_code forms do not throw on file system errors, so a missing directory (no such
  // device was ever bound) gives an empty list.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("usbtmc", 0) != 0) continue;
    std::error_code link_ec;
    // Resolving the link gives the real directory of the interface; its parent is the USB device,
    // which holds the ids and the serial number.
    std::filesystem::path intf = std::filesystem::canonical(it->path() / "device", link_ec);
    if (link_ec) continue;
    std::filesystem::path usb_device = intf.parent_path();
    auto vendor = HexAttribute(usb_device / "idVendor", 0xFFFF);
    auto product = HexAttribute(usb_device / "idProduct", 0xFFFF);
    auto number = HexAttribute(intf / "bInterfaceNumber", 0xFF);
    // A device with unreadable ids is left out, while a missing serial number only leaves that
    // field empty.
    if (!vendor || !product || !number) continue;
    UsbtmcDevice d;
    d.vendor = static_cast<std::uint16_t>(*vendor);
    d.product = static_cast<std::uint16_t>(*product);
    d.usb_interface = static_cast<int>(*number);
    d.serial_number = ReadAttribute(usb_device / "serial").value_or("");
    d.port = usb_device.filename().string();
    d.node = roots.dev / name;
    found.push_back(std::move(d));
  }
  // Directory order is unspecified, so sorting makes the list repeatable. The order is that of
  // text: usbtmc10 comes before usbtmc2.
  std::sort(found.begin(), found.end(),
            [](const UsbtmcDevice& a, const UsbtmcDevice& b) { return a.node < b.node; });
  return found;
}

namespace {

// The serial field of a device without a serial number.
constexpr std::string_view kNoSerial = "NONE";
// Starts the serial field that names a device by its port.
constexpr char kPortMark = '@';

std::string_view SerialField(const UsbtmcDevice& device) {
  return device.serial_number.empty() ? kNoSerial : std::string_view(device.serial_number);
}

bool SameIds(const UsbtmcDevice& a, std::uint16_t vendor, std::uint16_t product) {
  return a.vendor == vendor && a.product == product;
}

std::optional<std::string> NameWithSerialField(const UsbtmcDevice& device, std::string_view field) {
  std::string text = "USB0::" + std::to_string(device.vendor) + "::" + std::to_string(device.product) +
                     "::" + std::string(field);
  if (device.usb_interface != 0) text += "::" + std::to_string(device.usb_interface);
  text += "::INSTR";
  // Parsing gives the canonical spelling (hex ids).
  ParsedName parsed = ParseResourceName(text);
  // A serial number that breaks the name's syntax ends here, and the caller falls back to the
  // port.
  if (parsed.status != ParseStatus::kOk) return std::nullopt;
  return parsed.address.canonical;
}

// Whether `name` opens exactly `device` among `devices`.
bool OpensExactly(const std::string& name, const UsbtmcDevice& device, const std::vector<UsbtmcDevice>& devices) {
  const ParsedName parsed = ParseResourceName(name);
  if (parsed.status != ParseStatus::kOk) return false;
  const auto opened = MatchUsbtmc(parsed.address, devices);
  return opened && opened->node == device.node;
}

}  // namespace

std::optional<std::string> UsbtmcResourceName(const UsbtmcDevice& device, const std::vector<UsbtmcDevice>& devices) {
  const std::string_view serial = SerialField(device);
  // A serial number starting with the mark would be read back as a port. front() is valid because
  // the field is never empty: a missing number becomes "NONE".
  bool shared = serial.front() == kPortMark;
  // Interfaces of the same USB device share its port and do not count as rivals; the interface
  // field tells them apart.
  for (const auto& other : devices)
    if (SameIds(other, device.vendor, device.product) && other.port != device.port &&
        EqualsIgnoringCase(SerialField(other), serial))
      shared = true;
  // A name is listed only when it comes back to this very device.
  if (!shared)
    if (auto name = NameWithSerialField(device, serial); name && OpensExactly(*name, device, devices)) return name;
  if (auto name = NameWithSerialField(device, std::string(1, kPortMark) + device.port);
      name && OpensExactly(*name, device, devices))
    return name;
  return std::nullopt;
}

std::optional<UsbtmcDevice> MatchUsbtmc(const ResourceAddress& address,
                                        const std::vector<UsbtmcDevice>& devices) {
  const std::string_view field = address.serial_number;
  const bool by_port = !field.empty() && field.front() == kPortMark;
  // Candidates by ids and serial; among several USB devices only those spelt exactly.
  const auto fits = [&](const UsbtmcDevice& d, bool exactly) {
    if (!SameIds(d, address.vendor, address.product)) return false;
    if (by_port) return d.port == field.substr(1);
    return exactly ? SerialField(d) == field : EqualsIgnoringCase(SerialField(d), field);
  };
  // The exact pass runs only when several ports fit. With "SN1" and "sn1" plugged in, the name
  // "sn1" fits both at first and then one; "Sn1" fits both, then none, and gives nothing.
  for (bool exactly : {false, true}) {
    const UsbtmcDevice* first = nullptr;
    bool several = false;
    for (const auto& d : devices)
      if (fits(d, exactly)) {
        if (!first) first = &d;
        else if (d.port != first->port) several = true;
      }
    if (!first) return std::nullopt;
    if (several) continue;
    const UsbtmcDevice* best = nullptr;
    for (const auto& d : devices) {
      if (!fits(d, exactly) || d.port != first->port) continue;
      // A negative interface means the name gave none, so the lowest one found is taken.
      if (address.usb_interface >= 0 && d.usb_interface != address.usb_interface) continue;
      if (!best || d.usb_interface < best->usb_interface) best = &d;
    }
    // The USB device is there but lacks the interface asked for; no other is put in its place.
    if (!best) return std::nullopt;
    return *best;
  }
  // Reached when even the exact spelling fits several ports, as with repeated serial numbers.
  return std::nullopt;
}

}  // namespace vek::visa
