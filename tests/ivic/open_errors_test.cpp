// What a C program reads with quvek_GetError when quvek_init cannot open the
// instrument: the driver's description with the VISA library's resource,
// cause and what to do; and when the driver is not registered at all, where
// it was looked for and how to register it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/state.h"
#include "support/ivic_fixture.h"
#include "testsupport/refusing_port.h"
#include "testsupport/unprivileged.h"

namespace {

using namespace vek::test;

struct InitOutcome {
  ViStatus status = VI_SUCCESS;
  std::string description;
};

// quvek_init on the resource and what quvek_GetError then reports; both
// come from the same thread, as in a C program.
InitOutcome InitFailure(const std::string& resource) {
  ViSession handle = 0;
  std::string name = resource;
  InitOutcome out;
  out.status = quvek_init(name.data(), VI_TRUE, VI_FALSE, &handle);
  if (out.status == VI_SUCCESS) {
    quvek_close(handle);
    return out;
  }
  std::vector<ViChar> text(8192);
  ViStatus recorded = 0;
  if (quvek_GetError(0, &recorded, static_cast<ViInt32>(text.size()), text.data()) != VI_SUCCESS) return out;
  out.description = text.data();
  if (recorded != out.status) out.description = "recorded another status: " + out.description;
  return out;
}

std::string Hex(ViStatus status) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(status));
  return text;
}

class IvicOpenErrorsTest : public IvicTest {
 protected:
  static void Expect(const InitOutcome& got, std::uint32_t status, const std::string& codeText,
                     const std::string& resource, const std::vector<std::string>& says) {
    EXPECT_EQ(Hex(got.status), Hex(static_cast<ViStatus>(status)));
    const std::string head = "VISA Error in the method \"Initialize\" in the component \"QuelmorVek\".\n" + codeText +
                             "\nCannot open " + resource;
    EXPECT_EQ(got.description.rfind(head, 0), 0u) << got.description;
    for (const std::string& part : says)
      EXPECT_NE(got.description.find(part), std::string::npos) << part << "\n in: " << got.description;
  }
};

const std::string kNotFound = "E_VISA_RSRC_NFOUND: Specified expression does not match any devices.";

TEST_F(IvicOpenErrorsTest, EachOpenFailureNamesTheResourceAndItsCause) {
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
  OpenToEveryone(vek::sys::StateDir());
  const auto got = RunAsNobody([&] {
    const InitOutcome outcome = InitFailure(resource);
    return Hex(outcome.status) + "\n" + outcome.description;
  });
  if (!got) GTEST_SKIP() << "not root: cannot give up rights in a child to meet a refusal";
  const std::size_t nl = got->find('\n');
  ASSERT_NE(nl, std::string::npos) << *got;
  Expect({static_cast<ViStatus>(std::stoul(got->substr(0, nl), nullptr, 16)), got->substr(nl + 1)}, 0xBFFF0072,
         "E_VISA_RSRC_BUSY: The resource is valid, but VISA cannot currently access it.", resource,
         {": permission denied on " + terminal.path(), "read and write access"});
}

// Registered in one state directory, run with another: the description names
// the one that was searched.
TEST_F(IvicOpenErrorsTest, AnotherStateDirectoryWithoutTheDriverSaysSo) {
  ScopedStateDir other;
  const InitOutcome got = InitFailure("GPIB0::1::INSTR");
  EXPECT_EQ(Hex(got.status), "BFFA4003");
  EXPECT_NE(got.description.find("not registered in the state directory " + other.path().string() + ","),
            std::string::npos)
      << got.description;
  EXPECT_NE(got.description.find("vek-register (installed) or make run"), std::string::npos) << got.description;
}

}  // namespace
