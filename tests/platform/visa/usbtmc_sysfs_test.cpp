#include <gtest/gtest.h>

#include <fstream>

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
  EXPECT_EQ(UsbtmcResourceName(devices[0]), "USB0::0x0957::0x1796::MY44001234::INSTR");
  EXPECT_EQ(devices[1].usb_interface, 2);
  EXPECT_EQ(UsbtmcResourceName(devices[1]), "USB0::0x1AB1::0x04CE::NONE::2::INSTR");
}

// Listing a device under a name that does not open again helps nobody.
TEST_F(VisaUsbtmcSysfs, ListsOnlyDevicesWhoseNameOpensAgain) {
  const std::string good = "SN1", colon_end = "A:", space = "A B";
  AddDevice("usbtmc0", "1-1", "0001", "0002", &colon_end, "00");
  AddDevice("usbtmc1", "1-2", "0001", "0002", &space, "00");
  AddDevice("usbtmc2", "1-3", "0001", "0002", &good, "00");
  for (const auto& device : FindUsbtmcDevices(roots_)) {
    SCOPED_TRACE(device.serial_number);
    auto name = UsbtmcResourceName(device);
    EXPECT_EQ(name.has_value(), device.serial_number == good);
  }
  EXPECT_EQ(ListDevices(roots_), std::vector<std::string>{"USB0::0x0001::0x0002::SN1::INSTR"});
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
  AddDevice("usbtmc1", "1-1.1", "0957", "1796", &sn, "00");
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
