#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

#include "discovery.h"
#include "testsupport/state.h"
#include "usbtmc_sysfs.h"

namespace vek::visa {
namespace {

namespace fs = std::filesystem;

// A sysfs tree as the kernel lays it out for usbtmc devices.
class VisaUsbtmcSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = vek::test::MakeTempDir("visa-sysfs-");
    roots_.sysfs = root_ / "sys";
    roots_.dev = root_ / "dev";
    fs::create_directories(roots_.sysfs / "class" / "usbmisc");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }

  // One USB device with one usbtmc interface.
  void AddDevice(const std::string& node, const std::string& usb, const std::string& vid,
                 const std::string& pid, const std::string* serial, const std::string& intf) {
    fs::path dev = roots_.sysfs / "devices" / "pci0000:00" / "usb1" / usb;
    fs::path interface_dir = dev / (usb + ":1." + intf);
    Write(dev / "idVendor", vid + "\n");
    Write(dev / "idProduct", pid + "\n");
    if (serial) Write(dev / "serial", *serial + "\n");
    Write(interface_dir / "bInterfaceNumber", intf + "\n");
    fs::path entry = roots_.sysfs / "class" / "usbmisc" / node;
    fs::create_directories(entry);
    fs::create_symlink(interface_dir, entry / "device");
  }
  // A further usbtmc interface of a device added before.
  void AddInterface(const std::string& node, const std::string& usb, const std::string& intf) {
    fs::path interface_dir = roots_.sysfs / "devices" / "pci0000:00" / "usb1" / usb / (usb + ":1." + intf);
    Write(interface_dir / "bInterfaceNumber", intf + "\n");
    fs::path entry = roots_.sysfs / "class" / "usbmisc" / node;
    fs::create_directories(entry);
    fs::create_symlink(interface_dir, entry / "device");
  }

  fs::path root_;
  SystemRoots roots_;
};

TEST_F(VisaUsbtmcSysfs, FindsUsbtmcDevicesAndNamesThem) {
  const std::string sn1 = "MY44001234";
  AddDevice("usbtmc0", "1-1", "0957", "1796", &sn1, "00");
  AddDevice("usbtmc1", "1-2", "1ab1", "04ce", nullptr, "02");
  fs::create_directories(roots_.sysfs / "class" / "usbmisc" / "hiddev0");  // not usbtmc
  fs::create_directories(roots_.sysfs / "class" / "usbmisc" / "usbtmc9");   // no device link

  auto devices = FindUsbtmcDevices(roots_);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].vendor, 0x0957);
  EXPECT_EQ(devices[0].product, 0x1796);
  EXPECT_EQ(devices[0].serial_number, sn1);
  EXPECT_EQ(devices[0].node, roots_.dev / "usbtmc0");
  EXPECT_EQ(UsbtmcResourceName(devices[0], devices), "USB0::0x0957::0x1796::MY44001234::INSTR");
  EXPECT_EQ(devices[1].usb_interface, 2);
  EXPECT_EQ(UsbtmcResourceName(devices[1], devices), "USB0::0x1AB1::0x04CE::NONE::2::INSTR");
}

// Every device is listed, under a name that opens it and no other: by its
// serial number where that tells it from every other device of its ids,
// else by the port it is plugged into ("@" and the port's name).
TEST_F(VisaUsbtmcSysfs, EveryListedNameOpensExactlyItsOwnDevice) {
  struct Plugged {
    const char* usb;
    const char* serial;  // null: the device has none
    const char* intf;
    const char* expected;  // the serial field of its name
  };
  struct Tree {
    const char* what;
    std::vector<Plugged> devices;
  } trees[] = {
      {"serials differing only in case", {{"1-1", "abc", "00", "@1-1"}, {"1-2", "ABC", "00", "@1-2"}, {"1-3", "xyz", "00", "xyz"}}},
      {"two without a serial", {{"1-1", nullptr, "00", "@1-1"}, {"1-2", nullptr, "00", "@1-2"}}},
      {"one without a serial and one called none", {{"1-1", nullptr, "00", "@1-1"}, {"1-2", "none", "00", "@1-2"}}},
      {"one without a serial alone", {{"1-1", nullptr, "00", "NONE"}, {"1-2", "SN2", "00", "SN2"}}},
      {"the same serial twice", {{"1-1", "SN1", "00", "@1-1"}, {"2-1", "SN1", "00", "@2-1"}}},
      {"a serial holding the separator",
       {{"1-1", "A::3", "00", "@1-1"}, {"1-2", "A", "03", "A"}, {"1-3", "B::", "00", "@1-3"}}},
      {"serials no name can carry", {{"1-1", "A:", "00", "@1-1"}, {"1-2", "A B", "00", "@1-2"}, {"1-3", "SN1", "00", "SN1"}}},
      {"a serial that looks like a port", {{"1-1", "@1-2", "00", "@1-1"}, {"1-2", "SN2", "00", "SN2"}}},
  };
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.what);
    fs::remove_all(root_);
    SetUp();
    int n = 0;
    for (const Plugged& p : tree.devices) {
      const std::string serial = p.serial ? p.serial : "";
      AddDevice("usbtmc" + std::to_string(n++), p.usb, "0001", "0002", p.serial ? &serial : nullptr, p.intf);
    }
    const std::vector<UsbtmcDevice> devices = FindUsbtmcDevices(roots_);
    ASSERT_EQ(devices.size(), tree.devices.size());
    // No serial port here: the list is the devices', in their order.
    std::vector<std::string> expected;
    for (const Plugged& p : tree.devices) {
      std::string name = std::string("USB0::0x0001::0x0002::") + p.expected;
      if (std::string(p.intf) != "00") name += "::" + std::to_string(std::stoi(p.intf));
      expected.push_back(name + "::INSTR");
    }
    const std::vector<std::string> listed = ListDevices(roots_);
    EXPECT_EQ(listed, expected);
    std::set<std::string> seen;  // folded to lower case
    std::set<fs::path> opened;
    for (const std::string& name : listed) {
      SCOPED_TRACE(name);
      std::string folded = name;
      for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_TRUE(seen.insert(folded).second) << "listed twice";
      const ParsedName parsed = ParseResourceName(name);
      ASSERT_EQ(parsed.status, ParseStatus::kOk);
      const auto device = MatchUsbtmc(parsed.address, devices);
      ASSERT_TRUE(device) << "opens nothing";
      EXPECT_TRUE(opened.insert(device->node).second) << "opens a device another name opens too";
    }
    EXPECT_EQ(opened.size(), devices.size()) << "every device is listed and opened by its name";
  }
}

// A typed serial number spelt exactly as one device has it opens that one;
// one that fits several devices only ignoring case opens none of them.
TEST_F(VisaUsbtmcSysfs, SerialsDifferingInCaseOpenOnlyWhenSpeltExactly) {
  const std::string lower = "abc", upper = "ABC";
  AddDevice("usbtmc0", "1-1", "0001", "0002", &lower, "00");
  AddDevice("usbtmc1", "1-2", "0001", "0002", &upper, "00");
  const auto devices = FindUsbtmcDevices(roots_);
  auto open = [&](const char* name) { return MatchUsbtmc(ParseResourceName(name).address, devices); };
  ASSERT_TRUE(open("USB0::0x0001::0x0002::abc::INSTR"));
  EXPECT_EQ(open("USB0::0x0001::0x0002::abc::INSTR")->node, roots_.dev / "usbtmc0");
  ASSERT_TRUE(open("USB0::0x0001::0x0002::ABC::INSTR"));
  EXPECT_EQ(open("USB0::0x0001::0x0002::ABC::INSTR")->node, roots_.dev / "usbtmc1");
  EXPECT_FALSE(open("USB0::0x0001::0x0002::Abc::INSTR"));
  EXPECT_FALSE(open("USB0::0x0001::0x0002::@1-9::INSTR")) << "no device in that port";
}

// Names repeated in any letter case, among the aliases, among the devices or
// between an alias and a device, are listed once, as first seen.
TEST_F(VisaUsbtmcSysfs, ListsEachNameOnceIgnoringCase) {
  const std::string sn = "SN1";
  AddDevice("usbtmc0", "1-1", "0001", "0002", &sn, "00");
  const std::vector<std::string> aliases = UniqueNames(
      {"GPIB0::1::INSTR", "gpib0::1::instr", "GPIB0::2::INSTR", "usb0::0x0001::0x0002::sn1::instr", "GPIB0::1::Instr"});
  EXPECT_EQ(aliases,
            (std::vector<std::string>{"GPIB0::1::INSTR", "GPIB0::2::INSTR", "usb0::0x0001::0x0002::sn1::instr"}));
  const FoldedNameSet taken(aliases.begin(), aliases.end());
  EXPECT_TRUE(NewNames(taken, ListDevices(roots_)).empty());
  const std::vector<std::string> devices{"ASRL1::INSTR", "gpib0::2::INSTR", "asrl1::instr", "ASRL2::INSTR"};
  EXPECT_EQ(NewNames(taken, devices), (std::vector<std::string_view>{"ASRL1::INSTR", "ASRL2::INSTR"}));
}

TEST_F(VisaUsbtmcSysfs, MatchesAResourceNameToItsDevice) {
  const std::string sn = "SN1";
  AddDevice("usbtmc0", "1-1", "0957", "1796", &sn, "01");
  AddInterface("usbtmc1", "1-1", "00");
  const std::string other = "SN2";
  AddDevice("usbtmc2", "1-3", "0957", "1796", &other, "00");
  auto devices = FindUsbtmcDevices(roots_);

  auto address = [](const char* name) { return ParseResourceName(name).address; };
  auto m = MatchUsbtmc(address("usb0::0x0957::0x1796::sn1::INSTR"), devices);  // serial ignoring case
  ASSERT_TRUE(m);
  EXPECT_EQ(m->node, roots_.dev / "usbtmc1");  // lowest interface without one named
  m = MatchUsbtmc(address("USB0::0x0957::0x1796::SN1::1::INSTR"), devices);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->node, roots_.dev / "usbtmc0");
  EXPECT_FALSE(MatchUsbtmc(address("USB0::0x0957::0x1797::SN1::INSTR"), devices));
  EXPECT_FALSE(MatchUsbtmc(address("USB0::0x0957::0x1796::SN1::3::INSTR"), devices));
}

TEST(VisaUsbtmcSysfsMissing, NoSysfsMeansNoDevices) {
  SystemRoots roots;
  roots.sysfs = "/nonexistent-sysfs";
  EXPECT_TRUE(FindUsbtmcDevices(roots).empty());
}

}  // namespace
}  // namespace vek::visa
