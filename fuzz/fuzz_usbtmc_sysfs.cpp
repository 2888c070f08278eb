// The usbtmc devices found through sysfs, from a tree the input lays out:
// each line one device, "port|vendor|product|serial|interface" (a missing
// serial field: no serial file). Whatever the attributes hold, every device
// listed is listed under a name that parses and opens exactly that device,
// and no two names are the same ignoring case.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "fuzz_support.h"
#include "resource_name.h"
#include "usbtmc_sysfs.h"

namespace {

namespace fs = std::filesystem;

// A port name usable as one file name.
std::string PortName(std::string_view text) {
  std::string name;
  for (char c : text.substr(0, 32))
    if (c != '/' && c != '\0') name.push_back(c);
  if (name.empty() || name == "." || name == "..") name = "p";
  return name;
}

void Write(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path root = [] {
    const char* dir = std::getenv("TMPDIR");
    return fs::path(dir && *dir ? dir : "/tmp") / ("vekfuzz-sysfs-" + std::to_string(::getpid()));
  }();
  std::error_code ec;
  fs::remove_all(root, ec);
  vek::visa::SystemRoots roots;
  roots.sysfs = root / "sys";
  roots.dev = root / "dev";
  const fs::path usb = roots.sysfs / "devices" / "usb1";
  fs::create_directories(roots.sysfs / "class" / "usbmisc", ec);

  std::string_view rest = vek::fuzz::AsText(data, size);
  for (int n = 0; n < 8 && !rest.empty(); ++n) {
    std::string_view line = vek::fuzz::TakePart(rest);
    const std::string port = PortName(vek::fuzz::TakePart(line, '|'));
    const std::string_view vendor = vek::fuzz::TakePart(line, '|');
    const std::string_view product = vek::fuzz::TakePart(line, '|');
    const bool has_serial = line.find('|') != std::string_view::npos;
    const std::string_view serial = has_serial ? vek::fuzz::TakePart(line, '|') : std::string_view();
    const std::string interface_number(line.substr(0, 8));
    const fs::path device = usb / port;
    // A second line with a port seen before adds an interface to that device.
    const fs::path intf = device / (port + ":1." + std::to_string(n));
    fs::create_directories(intf, ec);
    if (ec) continue;
    if (!fs::exists(device / "idVendor")) {
      Write(device / "idVendor", vendor);
      Write(device / "idProduct", product);
      if (has_serial) Write(device / "serial", serial);
    }
    Write(intf / "bInterfaceNumber", interface_number);
    const fs::path entry = roots.sysfs / "class" / "usbmisc" / ("usbtmc" + std::to_string(n));
    fs::create_directories(entry, ec);
    fs::create_symlink(intf, entry / "device", ec);
  }

  const std::vector<vek::visa::UsbtmcDevice> devices = vek::visa::FindUsbtmcDevices(roots);
  std::set<std::string> seen;
  for (const auto& device : devices) {
    const auto name = vek::visa::UsbtmcResourceName(device, devices);
    if (!name) continue;
    const vek::visa::ParsedName parsed = vek::visa::ParseResourceName(*name);
    if (parsed.status != vek::visa::ParseStatus::kOk) vek::fuzz::Found("a listed name does not parse");
    const auto opened = vek::visa::MatchUsbtmc(parsed.address, devices);
    if (!opened || opened->node != device.node) vek::fuzz::Found("a listed name opens another device");
    std::string folded = *name;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!seen.insert(folded).second) vek::fuzz::Found("two devices listed under one name");
  }
  return 0;
}
