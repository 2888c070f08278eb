// The instrument check against a virtual load of each model: identity, serial
// number, model type and limits, the commands it sends, and its failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appcommon/ResourceList.h"
#include "appcommon/WideText.h"
#include "support/InstrumentSession.h"
#include "testsupport/refusing_port.h"
#include "testsupport/state.h"
#include "trellan/DriverAccess.h"
#include "trellan/InstrumentCheck.h"

namespace {

using namespace vek::trellan;
using namespace vek::app;
using ::testing::ElementsAre;

// Adds nothing to the session fixture but a name of its own for the group. The tests reach the
// virtual load through the inherited StartLoad, Resource and Load, and the recorded driver calls
// through Recording and calls_.
class InstrumentCheckTest : public vek::test::InstrumentSession {};

// Starts a load for each row and runs the check on it. Model type, serial number and time slices
// are compared exactly; the current, voltage and conductance limits only have to be above zero,
// since the table does not list them.
TEST_F(InstrumentCheckTest, EachModelGivesItsIdentitySerialNumberAndLimits) {
  struct Case {
    const char* model;
    DWORD modelType;
    const char16_t* sn;      // only the 6T series reads it
    bool powerLimit;         // the frame has none: 0 to 0
    double minSlice, maxSlice;
  };
  // Where the serial number is not read, the expected text is "0" and not an empty string, so
  // emptiness does not tell these models from the 6T series.
  const Case cases[] = {
      {"6T", 32, u"QV000001", true, 2.5e-05, 0.1},   {"6TA", 33, u"QV000001", true, 2.5e-05, 0.1},
      {"6TL", 35, u"QV000001", true, 2.5e-05, 0.1},  {"6TK", 36, u"QV000001", true, 2.5e-05, 0.1},
      {"VEK-Y", 34, u"0", false, 0.0001, 9999.0},    {"8T", 16, u"0", true, 2.5e-05, 0.1},
      {"8TK", 17, u"0", true, 2.5e-05, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    StartLoad(c.model);
    const INSTRUMENTCHECK result = CInstrumentCheck().Run(Resource());
    // An ASSERT leaves the whole test function, so the models after a failing one are not tried.
    ASSERT_TRUE(result.Succeeded) << vek::com::Utf16ToUtf8(result.Error);
    EXPECT_EQ(result.Identity.Vendor, u"QUELMOR");
    EXPECT_FALSE(result.Identity.Model.empty());
    EXPECT_EQ(result.Identity.Version, u"1.09");
    EXPECT_EQ(result.Identity.SN, c.sn);
    EXPECT_EQ(result.Limits.ModelType, c.modelType);
    EXPECT_GT(result.Limits.MaxCurr, 0.0);
    EXPECT_GT(result.Limits.MaxVolt, 0.0);
    EXPECT_GT(result.Limits.MaxCond, 0.0);
    // Compares the truth of "above zero" with the flag, so one line serves both kinds of model:
    // the frame's 0.0 > 0.0 is false and matches its false.
    EXPECT_EQ(result.Limits.MaxPow > 0.0, c.powerLimit);
    EXPECT_EQ(result.Limits.MinPow, 0.0);
    // An exact comparison of doubles. It holds only if the limit is the very double of the
    // literal; a value reached by scaling could miss it by a rounding step.
    EXPECT_EQ(result.Limits.MinTimeSlice, c.minSlice);
    EXPECT_EQ(result.Limits.MaxTimeSlice, c.maxSlice);
    EXPECT_TRUE(result.Error.empty());
  }
}

TEST_F(InstrumentCheckTest, CallsAndCommandsOfA6TA) {
  StartLoad("6TA");
  const INSTRUMENTCHECK result = CInstrumentCheck(Recording()).Run(Resource());
  ASSERT_TRUE(result.Succeeded) << vek::com::Utf16ToUtf8(result.Error);
  // ElementsAre fixes the whole list and its order: one call more, one fewer or two swapped fail
  // the test.
  EXPECT_THAT(calls_.Calls(),
              ElementsAre("Root.Initialize(\"" + instrument_->Resource() + "\", -1, 0, \"\")", "Root.get_Identity",
                          "Identity.get_InstrumentManufacturer", "Identity.get_InstrumentModel",
                          "Identity.get_InstrumentFirmwareRevision", "Root.get_ModelType", "Root.get_VisaSession",
                          "Root.get_Inputs", "Inputs.get_Item(\"\")", "Input.QueryCurrentLimitMinMax",
                          "Input.QueryVoltageLevelMinMax", "Input.QueryConductanceMinMax",
                          "Input.QueryPowerLimitMinMax", "Root.Close"));
  // After the driver's own identification, the serial number is the one
  // exchange of the check.
  const auto transcript = instrument_->Transcript();
  // back() of an empty vector is undefined, so the test stops here if nothing was received.
  ASSERT_FALSE(transcript.empty());
  EXPECT_EQ(transcript.back(), "*IDN?");
  EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "*IDN?"), 2);
  // The 6TA's ratings times 1.05, from the load's ratings reply.
  EXPECT_DOUBLE_EQ(result.Limits.MaxCurr, 138.6);
  // Traced back, 138.6, 693.0, 157.5 and 92.4 are 132, 660, 150 and 88 times 1.05. Such products
  // need not be exact in binary, and EXPECT_DOUBLE_EQ allows four units in the last place.
  EXPECT_DOUBLE_EQ(result.Limits.MaxPow, 693.0);
  EXPECT_DOUBLE_EQ(result.Limits.MaxVolt, 157.5);
  EXPECT_DOUBLE_EQ(result.Limits.MaxCond, 92.4);
  EXPECT_EQ(result.Identity.Model, u"VEK506TA");
}

// The power query is still made on a frame, and its failure does not fail the check: the run goes
// on to Root.Close and succeeds with both power limits at zero.
TEST_F(InstrumentCheckTest, AFrameSendsNoSerialQueryAndItsPowerQueryFailureGivesZero) {
  StartLoad("VEK-Y");
  const INSTRUMENTCHECK result = CInstrumentCheck(Recording()).Run(Resource());
  ASSERT_TRUE(result.Succeeded) << vek::com::Utf16ToUtf8(result.Error);
  const auto calls = calls_.Calls();
  // Goes together with the *IDN? count below: no VISA session is fetched, and the load sees one
  // identification query instead of the 6TA's two.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Root.get_VisaSession"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Input.QueryPowerLimitMinMax"), 1);
  EXPECT_EQ(calls.back(), "Root.Close");
  const auto transcript = instrument_->Transcript();
  EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "*IDN?"), 1);
  EXPECT_EQ(result.Limits.MinPow, 0.0);
  EXPECT_EQ(result.Limits.MaxPow, 0.0);
}

// 22 characters go in and 15 come out: "SN", the ten digits and "ABC". The cut is silent, as the
// check still succeeds.
TEST_F(InstrumentCheckTest, ALongSerialNumberIsCutToFifteenCharacters) {
  StartLoad("6T", "SN0123456789ABCDEFGHIJ");
  INSTRUMENTCHECK result = CInstrumentCheck().Run(Resource());
  ASSERT_TRUE(result.Succeeded);
  EXPECT_EQ(result.Identity.SN, u"SN0123456789ABC");
}

TEST_F(InstrumentCheckTest, AFailedCheckGivesTheDriversDescriptionAndNoResults) {
  struct Case {
    const char* name;
    bool liveLoad;
  };
  for (const Case& c : {Case{"nothing listens", false}, Case{"an instrument that stops answering", true}}) {
    SCOPED_TRACE(c.name);
    // The pass without a load relies on nothing listening on port 1 of the local machine.
    std::u16string resource = u"TCPIP0::127.0.0.1::1::SOCKET";
    if (c.liveLoad) {
      StartLoad("6TA");
      // The load keeps running but withholds its replies from before the check starts, so the
      // failure is a timeout, E_VISA_TMO, and not a resource that was not found.
      Load().InjectNoReply(1000);
      resource = Resource();
    }
    // Both passes record into the same list, so each starts from an empty one.
    calls_.Clear();
    const INSTRUMENTCHECK result = CInstrumentCheck(Recording()).Run(resource);
    EXPECT_FALSE(result.Succeeded);
    EXPECT_FALSE(result.Error.empty());
    EXPECT_TRUE(result.Identity.Vendor.empty());
    // Zero here means "no result", while a frame's maximum power is zero after a check that
    // succeeded. Callers must therefore look at Succeeded before they use a limit.
    EXPECT_EQ(result.Limits.ModelType, 0u);
    EXPECT_EQ(result.Limits.MaxCurr, 0.0);
    const auto calls = calls_.Calls();
    ASSERT_FALSE(calls.empty());
    // A failed check leaves no Root.Close in the record; in a successful one it is the last call.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Root.Close"), 0);
    EXPECT_NE(result.Error.find(c.liveLoad ? u"E_VISA_TMO" : u"E_VISA_RSRC_NFOUND"), std::u16string::npos)
        << vek::com::Utf16ToUtf8(result.Error);
  }
}

// What the user reads after Check Instrument: the driver's text of the code
// and then the VISA library's resource, cause and what to do.
TEST_F(InstrumentCheckTest, AFailedOpenShowsTheResourceAndItsCause) {
  vek::test::RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  // The three rows share one code, E_VISA_RSRC_NFOUND, and differ only in the cause, which is what
  // the user needs to tell them apart.
  const struct {
    std::string resource;
    std::string cause;
  } cases[] = {
      {refusing.Resource(), ": connection refused at 127.0.0.1:" + std::to_string(refusing.port())},
      {"ASRL/dev/null::INSTR", ": /dev/null is not a terminal device"},
      {"ASRL/dev/ttyUSB97::INSTR", ": no such device: /dev/ttyUSB97"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    const INSTRUMENTCHECK result = CInstrumentCheck().Run(vek::com::Utf8ToUtf16(c.resource));
    EXPECT_FALSE(result.Succeeded);
    const std::string error = vek::com::Utf16ToUtf8(result.Error);
    // The leading line break demands that the code starts a line of its own, after text that is
    // not spelled out here. Each cause begins with ": ", so the last line reads, for example,
    // "Cannot open ASRL/dev/null::INSTR: /dev/null is not a terminal device".
    EXPECT_NE(error.find("\nE_VISA_RSRC_NFOUND: Specified expression does not match any devices.\nCannot open " +
                         c.resource + c.cause),
              std::string::npos)
        << error;
  }
}

}  // namespace

namespace {

TEST_F(InstrumentCheckTest, TheVisaLibraryOffersTheLoadUnderItsAlias) {
  StartLoad("6TA");
  // The alias needs the running load's resource, so it can only be added after StartLoad.
  vek::test::AddVisaAlias("GPIB0::7::INSTR", instrument_->Resource(), 1);
  vek::com::ComPtr<IResourceManager> manager;
  ASSERT_EQ(CreateResourceManager(&manager), S_OK);
  const auto resources = FindInstrumentResources(manager.Get());
  // The prefix is in lower case and the entry in upper case, so the lookup must ignore case while
  // the list keeps the registered spelling. The ASSERT guards the cast below, which would turn a
  // negative index into a huge one.
  const int index = FindResourceByPrefix(resources, u"gpib0::7::instr");
  ASSERT_GE(index, 0);
  EXPECT_EQ(resources[static_cast<std::size_t>(index)], u"GPIB0::7::INSTR");
  // The order is that of the UTF-8 bytes, not of the numbers in the names: "ASRL10" comes before
  // "ASRL2".
  EXPECT_TRUE(std::is_sorted(resources.begin(), resources.end(), [](const auto& a, const auto& b) {
    return vek::com::Utf16ToUtf8(a) < vek::com::Utf16ToUtf8(b);
  }));
  // The check reaches the instrument under that name as well.
  EXPECT_TRUE(CInstrumentCheck().Run(u"GPIB0::7::INSTR").Succeeded);
}

}  // namespace

namespace {

// A state directory without the registrations, or with a registry that
// cannot be used: the check, the start-up and the resource list each say the
// cause, the file and the repair, never a bare code or "no instrument found".
TEST(InstrumentCheckRegistration, AMissingOrDamagedRegistrationIsNamed) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything. It gets the
    // registry path inside the row's own state directory, and the damaging rows create the
    // directories they need.
    void (*prepare)(const std::filesystem::path& registry);
    // Every piece must occur in both the check's error and the start-up text; for the damaged
    // hives the first one must also occur in the resource list's text.
    std::vector<std::u16string> says;
  };
  const Case cases[] = {
      {"nothing registered",
       [](const std::filesystem::path&) {},
       {u"The instrument driver QuelmorVek is not registered in the state directory ",
        u"register it with vek-register (installed) or make run (source tree)"}},
      {"machine hive not a database",
       [](const std::filesystem::path& registry) {
         std::filesystem::create_directories(registry);
         // The stream is a temporary, closed at the end of the statement, so the bytes are written
         // out before the check opens the file.
         std::ofstream(registry / "HKLM.db", std::ios::binary) << std::string(8192, 'x');
       },
       {u"HKLM.db is damaged: file is not a database", u"move it aside"}},
      {"machine hive a loop of symbolic links",
       [](const std::filesystem::path& registry) {
         std::filesystem::create_directories(registry);
         // A relative link target is resolved from the link's own directory, so HKLM.db points to
         // itself.
         std::filesystem::create_symlink("HKLM.db", registry / "HKLM.db");
       },
       {u"HKLM.db is damaged: it is a loop of symbolic links", u"move it aside"}},
      {"machine hive a directory",
       [](const std::filesystem::path& registry) { std::filesystem::create_directories(registry / "HKLM.db"); },
       {u"HKLM.db is damaged: it is a directory", u"move it aside"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made inside the loop so that each row prepares a state directory of its own and no damage
    // carries over to the next.
    vek::test::ScopedStateDir state;
    c.prepare(state.path() / "registry");
    const INSTRUMENTCHECK checked = CInstrumentCheck().Run(u"GPIB0::1::INSTR");
    EXPECT_FALSE(checked.Succeeded);
    const std::u16string startup = DriverRegistrationProblem();
    const std::u16string listing = vek::app::ResourceSearchProblem();
    for (const std::u16string& part : c.says) {
      EXPECT_NE(checked.Error.find(part), std::u16string::npos) << vek::app::ToUtf8(checked.Error);
      EXPECT_NE(startup.find(part), std::u16string::npos) << vek::app::ToUtf8(startup);
    }
    EXPECT_EQ(checked.Error.find(u"failed with error"), std::u16string::npos);
    EXPECT_FALSE(listing.empty()) << "the list says why it is empty";
    // With nothing registered, the list reports the missing VISA library where the other two
    // report the missing driver; a damaged hive gives all three the same cause. The conversion to
    // std::string compares the text and not the pointers.
    if (std::string(c.what) != "nothing registered") {
      EXPECT_NE(listing.find(c.says[0]), std::u16string::npos) << vek::app::ToUtf8(listing);
    } else {
      EXPECT_NE(listing.find(u"The VISA library is not registered in the state directory "), std::u16string::npos);
    }
  }
}

}  // namespace
