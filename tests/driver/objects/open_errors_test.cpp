// A failed Initialize keeps what the VISA library said: the description has
// the code's own text first and then the resource, the system's cause and
// what to do, for every COM client to show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/driver_fixture.h"
#include "sys/state.h"
#include "testsupport/refusing_port.h"
#include "testsupport/unprivileged.h"
#include "visa/visacom.h"

namespace {

using namespace vek::test;

const std::string kHead = "VISA Error in the method \"Initialize\" in the component \"QuelmorVek\".\n";

std::string TextOf(HRESULT code) { return vek::com::Utf16ToUtf8(vek::visa::ErrorText(code)); }

// The lines of a description.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    lines.push_back(text.substr(from, nl - from));
  lines.push_back(text.substr(from));
  return lines;
}

class OpenErrorsTest : public DriverTest {
 protected:
  // Initialize on `resource`; the description it left, with its code in front.
  static std::string Failure(IQuelmorVek* driver, const std::string& resource) {
    const HRESULT hr = Init(driver, vek::com::Utf8ToUtf16(resource), true, false);
    char code[16];
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
    return std::string(code) + " " + LastErrorDescription();
  }

  static void ExpectDescription(const std::string& got, HRESULT code, const std::string& resource,
                                const std::vector<std::string>& says) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(code));
    ASSERT_EQ(got.substr(0, 9), std::string(hex) + " ") << got;
    const std::string description = got.substr(9);
    const std::vector<std::string> lines = Lines(description);
    ASSERT_EQ(lines.size(), 3u) << description;
    EXPECT_EQ(lines[0] + "\n", kHead);
    EXPECT_EQ(lines[1], TextOf(code));
    EXPECT_EQ(lines[2].rfind("Cannot open " + resource, 0), 0u) << lines[2];
    for (const std::string& part : says) EXPECT_NE(lines[2].find(part), std::string::npos) << part << "\n in: " << lines[2];
  }
};

TEST_F(OpenErrorsTest, EachOpenFailureNamesTheResourceAndItsCause) {
  RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  // A line that is not an alias: only a name looked up as one mentions it.
  AddVisaAlias("GPIB0::3::INSTR", refusing.Resource(), 1);
  AddVisaAlias("GPIB0::4::INSTR", "TCPIP0::127.0.0.1::99999::SOCKET", 1);
  const std::string aliases = vek::sys::VisaAliasPath().string();
  const std::string where = "127.0.0.1:" + std::to_string(refusing.port());
  struct Case {
    const char* name;
    std::string resource;
    HRESULT code;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {"a refused port", refusing.Resource(), E_VISA_RSRC_NFOUND,
       {": connection refused at " + where, "is the instrument on"}},
      {"a file that is not a terminal", "ASRL/dev/null::INSTR", E_VISA_RSRC_NFOUND,
       {": /dev/null is not a terminal device"}},
      {"a missing device", "ASRL/dev/ttyUSB97::INSTR", E_VISA_RSRC_NFOUND, {": no such device: /dev/ttyUSB97"}},
      {"an alias whose instrument refuses", "GPIB0::3::INSTR", E_VISA_RSRC_NFOUND,
       {" (alias of " + refusing.Resource() + "): connection refused at " + where}},
      {"a name no alias serves", "GPIB0::9::INSTR", E_VISA_RSRC_NFOUND,
       {"GPIB is not supported, except as an alias",
        "; " + aliases + " has lines that are not aliases (line 2: target \"TCPIP0::127.0.0.1::99999::SOCKET\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto driver = CreateDriver();
    const std::string got = Failure(driver.Get(), c.resource);
    ExpectDescription(got, c.code, c.resource, c.says);
    if (c.resource.rfind("GPIB0::9", 0) != 0) {
      EXPECT_EQ(got.find("not aliases"), std::string::npos) << got;
    }
    VARIANT_BOOL initialized = VARIANT_TRUE;
    EXPECT_EQ(driver->get_Initialized(&initialized), S_OK);
    EXPECT_EQ(initialized, VARIANT_FALSE);
  }
}

// Root opens every device: the refusal an ordinary user meets is shown in a
// child that has become nobody.
TEST_F(OpenErrorsTest, PermissionDeniedSaysWhichDeviceAndWhatToDo) {
  RootOnlyTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  const std::string resource = "ASRL" + terminal.path() + "::INSTR";
  auto driver = CreateDriver();
  ASSERT_TRUE(driver);
  OpenToEveryone(vek::sys::StateDir());
  const auto got = RunAsNobody([&] { return Failure(driver.Get(), resource); });
  if (!got) GTEST_SKIP() << "not root: cannot give up rights in a child to meet a refusal";
  ExpectDescription(*got, E_VISA_RSRC_BUSY, resource,
                    {": permission denied on " + terminal.path(), "read and write access"});
}

}  // namespace
