// What a failed open tells its caller: the resource, the system's cause and
// what to do, in the description the COM layer reports. Device permissions
// are checked in a child process that has given up root, since root opens
// everything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "discovery.h"
#include "session_core.h"
#include "sys/state.h"
#include "testsupport/refusing_port.h"
#include "testsupport/state.h"
#include "testsupport/unprivileged.h"
#include "visa_error.h"

namespace vek::visa {
namespace {

namespace fs = std::filesystem;

struct OpenOutcome {
  HRESULT code = S_OK;
  std::string description;  // as the caller reads it
};

OpenOutcome TryOpen(const std::string& name, const SystemRoots& roots = {}) {
  try {
    SessionCore::Open(name, NO_LOCK, 2000, {}, roots);
  } catch (const VisaError& e) {
    return {e.code(), DescriptionOf(e.code(), e.detail())};
  }
  return {};
}

std::string Hex(HRESULT code) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(code));
  return text;
}

class VisaOpenErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = vek::test::MakeTempDir("visa-open-");
    // The child that is nobody must reach the fake device tree and the locks.
    fs::permissions(root_, fs::perms::all);
    roots_.sysfs = root_ / "sys";
    roots_.dev = root_ / "dev";
    state_ = root_ / "state";
    fs::create_directories(state_);
    fs::permissions(state_, fs::perms::all);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }

  // A usbtmc device as sysfs shows it; its node is a file only root may open.
  void AddUsbtmcDevice() {
    const fs::path dev = roots_.sysfs / "devices" / "usb1" / "1-1";
    const fs::path intf = dev / "1-1:1.0";
    Write(dev / "idVendor", "0957\n");
    Write(dev / "idProduct", "1796\n");
    Write(dev / "serial", "MY1\n");
    Write(intf / "bInterfaceNumber", "00\n");
    fs::create_directories(roots_.sysfs / "class" / "usbmisc" / "usbtmc0");
    fs::create_symlink(intf, roots_.sysfs / "class" / "usbmisc" / "usbtmc0" / "device");
    Write(roots_.dev / "usbtmc0", "");
    fs::permissions(roots_.dev / "usbtmc0", fs::perms::owner_read | fs::perms::owner_write);
    for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it)
      if (it->is_directory() && !it->is_symlink()) fs::permissions(it->path(), fs::perms::all);
  }

  fs::path root_;
  fs::path state_;
  SystemRoots roots_;
};

TEST_F(VisaOpenErrors, NameTheResourceAndTheCause) {
  vek::test::RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  const std::string refused = refusing.Resource();
  const std::string aliases = sys::VisaAliasPath().string();

  struct Case {
    std::string name;
    HRESULT code;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {refused, E_VISA_RSRC_NFOUND,
       {"E_VISA_RSRC_NFOUND: Cannot open " + refused + ": ",
        "connection refused at 127.0.0.1:" + std::to_string(refusing.port())}},
      {"ASRL/dev/null::INSTR", E_VISA_RSRC_NFOUND,
       {"Cannot open ASRL/dev/null::INSTR: ", "/dev/null is not a terminal device"}},
      {"ASRL/dev/ttyUSB97::INSTR", E_VISA_RSRC_NFOUND,
       {"Cannot open ASRL/dev/ttyUSB97::INSTR: ", "no such device: /dev/ttyUSB97"}},
      {"USB0::0x0957::0x1796::GONE::INSTR", E_VISA_RSRC_NFOUND,
       {"Cannot open USB0::0x0957::0x1796::GONE::INSTR: ", "no such device", "FindRsrc"}},
      {"TCPIP0::192.0.2.5::INSTR", E_VISA_RSRC_NFOUND,
       {"Cannot open TCPIP0::192.0.2.5::INSTR: ", "TCPIP INSTR form", "not supported",
        "TCPIP<b>::<host>::<port>::SOCKET", "ASRL", "usbtmc", "an alias in " + aliases}},
      {"TCPIP0::192.0.2.5::hislip0::INSTR", E_VISA_RSRC_NFOUND, {"not supported", "::SOCKET"}},
      {"GPIB0::9::INSTR", E_VISA_RSRC_NFOUND,
       {"Cannot open GPIB0::9::INSTR: ", "GPIB is not supported, except as an alias", "::SOCKET"}},
      {"TCPIP0::127.0.0.1::70000::SOCKET", E_VISA_INV_RSRC_NAME,
       {"E_VISA_INV_RSRC_NAME: Cannot open TCPIP0::127.0.0.1::70000::SOCKET: ",
        "port \"70000\" is out of range (1 to 65535)"}},
      {"USB0::0x12345::0x1::SN::INSTR", E_VISA_INV_RSRC_NAME, {"vendor id \"0x12345\""}},
      {"GPIB0::31::INSTR", E_VISA_INV_RSRC_NAME, {"primary address \"31\" is not a number from 0 to 30"}},
      {"Bench", E_VISA_INV_RSRC_NAME, {"Cannot open Bench: ", "interface \"Bench\" is not one of"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenOutcome got = TryOpen(c.name, roots_);
    EXPECT_EQ(Hex(got.code), Hex(c.code));
    for (const std::string& part : c.says)
      EXPECT_NE(got.description.find(part), std::string::npos) << part << "\n in: " << got.description;
  }
}

TEST_F(VisaOpenErrors, DeviceWithoutPermissionIsListedAndOpeningItSaysWhatToDo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give up rights in a child";
  AddUsbtmcDevice();
  vek::test::RootOnlyTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  const std::string pty_name = terminal.path();
  // The fake device folder shows it as a USB serial line, so the listing
  // finds it there; it opens by its own name, which lies under /dev.
  fs::create_symlink(pty_name, roots_.dev / "ttyUSB0");
  const std::string serial = "ASRL" + pty_name + "::INSTR";
  const std::string usb = "USB0::0x0957::0x1796::MY1::INSTR";

  struct Case {
    std::string listed;  // as FindRsrc shows it
    std::string name;    // as it is opened
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {"ASRL" + (roots_.dev / "ttyUSB0").string() + "::INSTR", serial,
       {"E_VISA_RSRC_BUSY: Cannot open " + serial + ": ", "permission denied on " + pty_name,
        "read and write access"}},
      {usb, usb,
       {"E_VISA_RSRC_BUSY: Cannot open " + usb + ": ", "permission denied on " + (roots_.dev / "usbtmc0").string(),
        "udev rule /etc/udev/rules.d/60-vek-usbtmc.rules"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = *vek::test::RunAsNobody([&] {
      ::setenv(sys::kStateDirVariable, state_.c_str(), 1);
      // Listed although it cannot be opened: the user sees it is there.
      bool listed = false;
      for (const auto& name : ListDevices(roots_)) listed = listed || name == c.listed;
      if (!listed) return std::string("not listed");
      return TryOpen(c.name, roots_).description;
    });
    for (const std::string& part : c.says) EXPECT_NE(got.find(part), std::string::npos) << part << "\n in: " << got;
  }
}

}  // namespace
}  // namespace vek::visa
