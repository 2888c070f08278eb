/*
 * Checks how a driver session turns a resource or logical name and an option string into an
 * address, options and channel names. The cases add one source at a time: no configuration store,
 * a store without the driver, a registered driver, and a logical name with stored settings and
 * virtual names. Resolve has to run before the options and names are read, and running it again on
 * the same session replaces what the earlier call left. Two helpers turn the thrown CViException
 * into its code so that results can be compared as values. The last test covers the session lock.
 */
#include <gtest/gtest.h>

#include <thread>

#include "com/errorinfo.h"
#include "framework/driver_session.h"
#include "support/config_store_setup.h"
#include "support/instrument_fixture.h"

namespace {

using vek::test::AddLogicalName;
using vek::test::LogicalNameEntry;
using vek::test::RegisterDriverInStore;

// The output is written only on success, so after a failure the caller's text is still what it
// was.
HRESULT ResolveCode(const CDriverSession& s, std::u16string_view name, std::u16string* out = nullptr) {
  try {
    std::u16string r = s.ResolveChannelName(name);
    if (out) *out = r;
    return S_OK;
  } catch (const CViException& e) {
    return e.Code();
  }
}

HRESULT ResolveSession(CDriverSession& s, std::u16string_view options, std::u16string_view resource) {
  try {
    s.Resolve(u"QuelmorVek", options, resource);
    return S_OK;
  } catch (const CViException& e) {
    return e.Code();
  }
}

struct ChannelCase {
  std::u16string given;
  HRESULT code;
  std::u16string physical;
};

void ExpectChannels(const CDriverSession& s, std::initializer_list<ChannelCase> cases) {
  for (const auto& c : cases) {
    // A marker no channel is called, so a success that delivered no name cannot pass for an empty
    // one.
    std::u16string result = u"<unset>";
    const std::string label(c.given.begin(), c.given.end());
    EXPECT_EQ(ResolveCode(s, c.given, &result), c.code) << label;
    if (c.code == S_OK) {
      EXPECT_EQ(result, c.physical) << label;
    }
  }
}

// Without COM there is no configuration store: the option string alone
// decides and channel names pass as given.
TEST(DriverSessionWithoutStore, UsesTheResourceAndTheOptionString) {
  CDriverSession s;
  EXPECT_FALSE(s.HasConfigStore());
  ASSERT_EQ(ResolveSession(s, u"Simulate=1,DriverSetup=Boost(3)", u"GPIB0::1::INSTR"), S_OK);
  EXPECT_EQ(s.ResourceDescriptor(), u"GPIB0::1::INSTR");
  EXPECT_EQ(s.LogicalName(), u"");
  EXPECT_TRUE(s.InitialOptions().Simulate);
  EXPECT_TRUE(s.CurrentOptions().Simulate);
  std::u16string boost;
  // The key is found whatever its letter case, and the value is the text in the parentheses:
  // "Boost(3)" gives "3".
  EXPECT_TRUE(s.GetDriverSetupOption(u"boost", boost, false));
  EXPECT_EQ(boost, u"3");
  EXPECT_EQ(ResolveSession(s, u"Speed=1", u"GPIB0::1::INSTR"), E_IVI_BAD_OPTION_NAME);
  ExpectChannels(s, {{u"", S_OK, u""}, {u"ch3", S_OK, u"ch3"}, {u"Anything", S_OK, u"Anything"}});
}

class DriverSessionTest : public vek::test::ComTest {};

TEST_F(DriverSessionTest, StoreWithoutTheDriverPassesChannelNamesThrough) {
  CDriverSession s;
  ASSERT_TRUE(s.HasConfigStore());
  ASSERT_EQ(ResolveSession(s, u"", u"GPIB0::1::INSTR"), S_OK);
  EXPECT_EQ(s.ResourceDescriptor(), u"GPIB0::1::INSTR");
  EXPECT_EQ(s.LogicalName(), u"");
  // Error information belongs to the thread and outlasts the call, so a leftover would look like
  // the failure of a later, successful one.
  EXPECT_FALSE(vek::com::TakeErrorInfo().present) << "the store's lookup failure is not left behind";
  ExpectChannels(s, {{u"ch7", S_OK, u"ch7"}, {u"CH99", S_OK, u"CH99"}});
}

TEST_F(DriverSessionTest, RegisteredDriverWithAPlainAddressKnowsItsPhysicalNames) {
  ASSERT_EQ(RegisterDriverInStore(), S_OK);
  CDriverSession s;
  ASSERT_EQ(ResolveSession(s, u"QueryInstrStatus=true", u"TCPIP0::127.0.0.1::5025::SOCKET"), S_OK);
  EXPECT_EQ(s.ResourceDescriptor(), u"TCPIP0::127.0.0.1::5025::SOCKET");
  EXPECT_EQ(s.LogicalName(), u"");
  EXPECT_TRUE(s.CurrentOptions().QueryInstrStatus);
  // The sixteen names are CH0 to CH15. With them known, "ch3" comes back in its registered
  // spelling and CH16 is refused, where a session without registered names passes both through.
  EXPECT_EQ(s.PhysicalNames().Count(), 16);
  ExpectChannels(s, {{u"ch3", S_OK, u"CH3"},
                     {u"CH0", S_OK, u"CH0"},
                     {u"Ch15", S_OK, u"CH15"},
                     {u"CH16", E_IVI_UNKNOWN_CHANNEL_NAME, u""},
                     {u"", S_OK, u""}});
}

TEST_F(DriverSessionTest, LogicalNameTakesSessionSettingsUnderTheOptionString) {
  ASSERT_EQ(RegisterDriverInStore(), S_OK);
  LogicalNameEntry entry;
  entry.logicalName = u"MyLoad";
  entry.sessionName = u"MySession";
  entry.resource = u"GPIB0::5::INSTR";
  entry.queryInstrStatus = true;
  entry.cache = false;
  entry.driverSetup = u"Boost(2)";
  // The range {1, 3, 4} maps Bank1 to Bank3 onto channels counted from 4, so Bank1 is CH4 and
  // Bank3 is CH6. Bank4 is outside the range and unknown. Left has no range and stands for CH1
  // alone.
  entry.virtualNames = {{u"Left", u"CH1", {}}, {u"Bank", u"CH", {{1, 3, 4}}}};
  ASSERT_EQ(AddLogicalName(entry), S_OK);

  CDriverSession s;
  // RangeCheck is the one option named here, so it overrides the store while the others keep the
  // values of the entry.
  ASSERT_EQ(ResolveSession(s, u"RangeCheck=false", u"MyLoad"), S_OK);
  EXPECT_EQ(s.ResourceDescriptor(), u"GPIB0::5::INSTR");
  EXPECT_EQ(s.LogicalName(), u"MyLoad");
  for (const DRIVER_OPTIONS* o : {&s.InitialOptions(), &s.CurrentOptions()}) {
    EXPECT_FALSE(o->RangeCheck);
    EXPECT_TRUE(o->QueryInstrStatus);
    EXPECT_FALSE(o->Cache);
    EXPECT_FALSE(o->Simulate);
    EXPECT_EQ(o->DriverSetup, u"Boost(2)");
  }
  ExpectChannels(s, {{u"left", S_OK, u"CH1"},
                     {u"Bank1", S_OK, u"CH4"},
                     {u"bank3", S_OK, u"CH6"},
                     {u"Bank4", E_IVI_UNKNOWN_CHANNEL_NAME, u""},
                     {u"ch15", S_OK, u"CH15"},
                     {u"Right", E_IVI_UNKNOWN_CHANNEL_NAME, u""}});

  // An empty option string leaves the session's values as the store has them.
  ASSERT_EQ(ResolveSession(s, u"", u"MyLoad"), S_OK);
  EXPECT_EQ(s.ResourceDescriptor(), u"GPIB0::5::INSTR");
  for (const DRIVER_OPTIONS* o : {&s.InitialOptions(), &s.CurrentOptions()}) {
    EXPECT_TRUE(o->RangeCheck);
    EXPECT_TRUE(o->QueryInstrStatus);
    EXPECT_FALSE(o->Cache);
    EXPECT_EQ(o->DriverSetup, u"Boost(2)");
  }

  // The option string fails over the store's values; earlier tokens stay.
  EXPECT_EQ(ResolveSession(s, u"Cache=1,Bogus=1", u"MyLoad"), E_IVI_BAD_OPTION_NAME);
  // The store says false for Cache, so true shows that "Cache=1" was applied before "Bogus=1"
  // stopped the parsing.
  EXPECT_TRUE(s.InitialOptions().Cache);
  EXPECT_TRUE(s.InitialOptions().QueryInstrStatus);

  // A later plain address starts from empty name lists: the virtual names
  // of the logical name are gone.
  ASSERT_EQ(ResolveSession(s, u"", u"GPIB0::5::INSTR"), S_OK);
  EXPECT_EQ(s.LogicalName(), u"");
  // The stored settings are gone as well: both options are back at the values they have without a
  // logical name.
  EXPECT_TRUE(s.CurrentOptions().RangeCheck);
  EXPECT_FALSE(s.CurrentOptions().QueryInstrStatus);
  ExpectChannels(s, {{u"left", E_IVI_UNKNOWN_CHANNEL_NAME, u""}, {u"ch2", S_OK, u"CH2"}});
}

// The attempt needs a thread of its own because the lock is re-entrant: the thread that already
// holds it would succeed. The join makes the result complete before it is read, and a lock that
// was obtained is released at once.
bool OtherThreadCanLock(CDriverSession& s) {
  bool got = false;
  std::thread([&] {
    got = s.Mutex().try_lock();
    if (got) s.Mutex().unlock();
  }).join();
  return got;
}

TEST_F(DriverSessionTest, SessionLockIsReentrantAndHeldForTheScope) {
  CDriverSession s;
  {
    CSessionLock outer(s);
    {
      // A lock can be built from a pointer too, and a null pointer locks nothing. Leaving this
      // inner scope undoes one level only.
      CSessionLock inner(&s);
      CSessionLock none(nullptr);
    }
    EXPECT_FALSE(OtherThreadCanLock(s)) << "still held by the outer scope";
  }
  EXPECT_TRUE(OtherThreadCanLock(s));
}

}  // namespace
