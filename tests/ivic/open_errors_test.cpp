// What a C program reads with quvek_GetError when quvek_init cannot open the
// instrument: the driver's description with the VISA library's resource,
// cause and what to do; and when the driver is not registered at all, where
// it was looked for and how to register it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "registry/registry.h"
#include "sys/state.h"
#include "support/ivic_fixture.h"
#include "testsupport/refusing_port.h"
#include "testsupport/unprivileged.h"

namespace {

using namespace vek::test;

// Makes quvek_init fail in different ways and checks the status and the text a C caller gets.
// InitFailure does the opening and the reading of the error and returns both in this struct.
// Failures reported by the VISA library go through Expect, which checks the status, the start of
// the text and some fragments. The last three tests change the state directory or the registration
// instead, so that the driver itself cannot be loaded, and check status BFFA4003 and the text
// directly.
struct InitOutcome {
  ViStatus status = VI_SUCCESS;
  std::string description;
};

// quvek_init on the resource and what quvek_GetError then reports; both
// come from the same thread, as in a C program.
InitOutcome InitFailure(const std::string& resource) {
  ViSession handle = 0;
  // A copy, because the call is given a writable character pointer and resource is const.
  std::string name = resource;
  InitOutcome out;
  out.status = quvek_init(name.data(), VI_TRUE, VI_FALSE, &handle);
  // An unexpected success is closed here, so no session is left open; the empty description then
  // fails the callers' text checks.
  if (out.status == VI_SUCCESS) {
    quvek_close(handle);
    return out;
  }
  std::vector<ViChar> text(8192);
  ViStatus recorded = 0;
  // Session 0 is passed because a failed open leaves no session to ask. If the error cannot be
  // read, the description stays empty.
  if (quvek_GetError(0, &recorded, static_cast<ViInt32>(text.size()), text.data()) != VI_SUCCESS) return out;
  out.description = text.data();
  // A differing recorded status is put in front of the text, so comparisons of the whole text or
  // of its start fail and show the reason.
  if (recorded != out.status) out.description = "recorded another status: " + out.description;
  return out;
}

// ViStatus is signed, so the cast gives error codes their usual form, such as BFFF0011 instead of
// a negative number. Eight digits and the terminator fit the 16 bytes.
std::string Hex(ViStatus status) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(status));
  return text;
}

class IvicOpenErrorsTest : public IvicTest {
 protected:
  // The status is taken unsigned because codes such as 0xBFFF0011 do not fit a positive 32-bit
  // signed value.
  static void Expect(const InitOutcome& got, std::uint32_t status, const std::string& codeText,
                     const std::string& resource, const std::vector<std::string>& says) {
    EXPECT_EQ(Hex(got.status), Hex(static_cast<ViStatus>(status)));
    const std::string head = "VISA Error in the method \"Initialize\" in the component \"QuelmorVek\".\n" + codeText +
                             "\nCannot open " + resource;
    // rfind with position 0 can match at the start only, so this is a prefix test; the fragments
    // in says may stand anywhere.
    EXPECT_EQ(got.description.rfind(head, 0), 0u) << got.description;
    for (const std::string& part : says)
      EXPECT_NE(got.description.find(part), std::string::npos) << part << "\n in: " << got.description;
  }
};

// The code text shared by the three cases below: their status is the same, and the cause after the
// resource tells them apart.
const std::string kNotFound = "E_VISA_RSRC_NFOUND: Specified expression does not match any devices.";

TEST_F(IvicOpenErrorsTest, EachOpenFailureNamesTheResourceAndItsCause) {
  // Declared ahead of the table, which takes both the resource and the expected port number from
  // it.
  RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  struct Case {
    const char* name;
    std::string resource;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {"a refused port", refusing.Resource(),
       {": connection refused at 127.0.0.1:" + std::to_string(refusing.port())}},
      {"a file that is not a terminal", "ASRL/dev/null::INSTR", {": /dev/null is not a terminal device"}},
      {"a missing device", "ASRL/dev/ttyUSB97::INSTR", {": no such device: /dev/ttyUSB97"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Expect(InitFailure(c.resource), 0xBFFF0011, kNotFound, c.resource, c.says);
  }
}

TEST_F(IvicOpenErrorsTest, PermissionDeniedSaysWhichDeviceAndWhatToDo) {
  RootOnlyTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  const std::string resource = "ASRL" + terminal.path() + "::INSTR";
  // The child without root rights works in this same state directory and must be able to reach it.
  OpenToEveryone(vek::sys::StateDir());
  // The result comes back as one string, so the outcome is packed as the hex status, a newline and
  // the description.
  const auto got = RunAsNobody([&] {
    const InitOutcome outcome = InitFailure(resource);
    return Hex(outcome.status) + "\n" + outcome.description;
  });
  if (!got) GTEST_SKIP() << "not root: cannot give up rights in a child to meet a refusal";
  // The first newline is the separator: the hex digits contain none, while the description has
  // several of its own.
  const std::size_t nl = got->find('\n');
  ASSERT_NE(nl, std::string::npos) << *got;
  // Undoes the packing: "BFFF0072" is parsed as an unsigned base 16 number, since it is too large
  // for a signed 32-bit one, then cast back to ViStatus.
  Expect({static_cast<ViStatus>(std::stoul(got->substr(0, nl), nullptr, 16)), got->substr(nl + 1)}, 0xBFFF0072,
         "E_VISA_RSRC_BUSY: The resource is valid, but VISA cannot currently access it.", resource,
         {": permission denied on " + terminal.path(), "read and write access"});
}

// Registered in one state directory, run with another: the description names
// the one that was searched.
TEST_F(IvicOpenErrorsTest, AnotherStateDirectoryWithoutTheDriverSaysSo) {
  // Has to exist before quvek_init runs, so that the lookup happens in this directory, where no
  // driver is registered.
  ScopedStateDir other;
  const InitOutcome got = InitFailure("GPIB0::1::INSTR");
  EXPECT_EQ(Hex(got.status), "BFFA4003");
  // The comma after the path makes sure the path ends there and is not the beginning of a longer
  // one.
  EXPECT_NE(got.description.find("not registered in the state directory " + other.path().string() + ","),
            std::string::npos)
      << got.description;
  EXPECT_NE(got.description.find("vek-register (installed) or make run"), std::string::npos) << got.description;
}

// A state directory that cannot be made is said to be the cause, with why.
TEST_F(IvicOpenErrorsTest, AStateDirectoryThatCannotBeMadeSaysWhy) {
  ScopedStateDir other;
  // A regular file used as a parent folder makes creation fail with ENOTDIR even for root, which a
  // folder without write permission would not do.
  const std::filesystem::path file = other.path() / "a-file";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const std::string dir = (file / "state").string();
  ::setenv(vek::sys::kStateDirVariable, dir.c_str(), 1);
  // The variable names the impossible directory for this call alone; it is set back before the
  // checks.
  const InitOutcome got = InitFailure("GPIB0::1::INSTR");
  ::setenv(vek::sys::kStateDirVariable, other.path().c_str(), 1);
  EXPECT_EQ(Hex(got.status), "BFFA4003");
  // The reason is built with strerror, so the expected text follows the C library's own wording.
  EXPECT_EQ(got.description, "The state directory " + dir + " cannot be made: " + std::strerror(ENOTDIR) +
                                 "; so the instrument driver QuelmorVek cannot be looked up in it. Set " +
                                 "VEK_STATE_DIR to a folder this user can write (or unset it), and register the " +
                                 "driver there with vek-register (installed) or make run (source tree).");
}

// A registration whose module file has gone names the file and how to
// clean up.
TEST_F(IvicOpenErrorsTest, ARegisteredModuleThatIsGoneIsNamed) {
  // The moved-away folder is not created here, so the path points at nothing.
  const std::string gone = (vek::sys::StateDir() / "moved-away" / "QuelmorVek.so").string();
  const std::u16string key = u"CLSID\\{0737AED8-3B1D-40B6-851D-B250168C2E11}\\InprocServer32";
  HKEY handle = nullptr;
  // Opening, unlike creating, fails if the key is absent, so this also confirms that the driver
  // was registered beforehand.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_WRITE, &handle), ERROR_SUCCESS);
  const std::u16string path = vek::com::Utf8ToUtf16(gone);
  // A null name sets the key's default value, where COM looks for the module path. The size is in
  // bytes and includes the terminator: a path of 10 UTF-16 units gives 22.
  ASSERT_EQ(RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>((path.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(handle);
  const InitOutcome got = InitFailure("GPIB0::1::INSTR");
  EXPECT_EQ(Hex(got.status), "BFFA4003");
  EXPECT_EQ(got.description,
            "The instrument driver QuelmorVek is registered in the state directory " + vek::sys::StateDir().string() +
                " with the module file " + gone +
                ", which is not there (moved or deleted). Register the driver again from where the suite is now "
                "with vek-register (installed) or make run (source tree), which replaces the stale entry; if the "
                "suite was removed, remove its registrations too by deleting the folder " +
                (vek::sys::StateDir() / "registry").string() + " (the programs' saved options go with it).");
}

}  // namespace
