// Sessions: opening and closing, handle and pointer checks, the recorded
// errors, COM set-up on a thread without it, the session lock, the utility
// functions and raw instrument I/O.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "com/activation.h"
#include "quelmorvek/quelmorvek.h"
#include "support/ivic_fixture.h"

namespace {
using namespace vek::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// ViStatus is a signed 32-bit type, so an error pattern with its top bit set does not fit it as a
// literal. The cast keeps the bits and turns the value negative: 0xBFFA004B becomes -1074134965,
// which is how a returned status compares equal to it.
constexpr ViStatus kStatus(std::uint32_t code) { return static_cast<ViStatus>(code); }

// Adds nothing to the fixture and only gives these tests a suite name. A test that closes the
// session itself first copies vi_ and sets it to zero, so the fixture is not left holding a dead
// handle.
class SessionTest : public IvicTest {};

// The handle is used again after its close, by close itself, by an action and by an attribute
// read. Each must be refused as an invalid object, and none may leave a recorded error behind.
TEST_F(SessionTest, OpensAndClosesAndASecondCloseChangesNothing) {
  Open();
  EXPECT_GT(static_cast<ViInt32>(vi_), 0);
  ViInt32 model = 0;
  ASSERT_EQ(quvek_GetAttributeViInt32(vi_, nullptr, QUVEK_ATTR_MODEL_TYPE, &model), VI_SUCCESS);
  EXPECT_EQ(model, QUVEK_VAL_MODEL_TYPE_6TA);

  const ViSession closed = vi_;
  vi_ = 0;
  EXPECT_EQ(quvek_close(closed), VI_SUCCESS);
  // Empties the record kept under handle 0, so that the check further down can only find something
  // the calls on the closed handle put there.
  quvek_ClearError(0);
  EXPECT_EQ(quvek_close(closed), VI_ERROR_INV_OBJECT);
  EXPECT_EQ(quvek_reset(closed), VI_ERROR_INV_OBJECT);
  EXPECT_EQ(quvek_GetAttributeViInt32(closed, nullptr, QUVEK_ATTR_MODEL_TYPE, &model), VI_ERROR_INV_OBJECT);
  // Nothing was recorded, neither for the handle nor for the thread.
  EXPECT_EQ(LastError(0).code, VI_SUCCESS);
  // Reading the error of a closed session is itself refused; the code parameter is valid, so the
  // refusal comes from the handle.
  ViStatus code = 0;
  EXPECT_EQ(quvek_GetError(closed, &code, 0, nullptr), VI_ERROR_INV_OBJECT);
}

// Both ways of opening must check the output pointer before they connect. The empty transcript
// shows that the load was sent nothing, so there is no session left open that nobody could close.
TEST_F(SessionTest, NullHandlePointerCreatesNothing) {
  instrument_ = std::make_unique<VirtualInstrument>();
  std::string resource = Resource();
  EXPECT_EQ(quvek_init(resource.data(), VI_TRUE, VI_FALSE, nullptr), VI_ERROR_USER_BUF);
  EXPECT_EQ(quvek_InitWithOptions(resource.data(), VI_TRUE, VI_FALSE, const_cast<char*>(""), nullptr),
            VI_ERROR_USER_BUF);
  EXPECT_THAT(instrument_->Transcript(), IsEmpty());
}

TEST_F(SessionTest, UnopenableResourceIsRecordedAgainstNoSession) {
  // An arbitrary nonzero value, so that a failing open which wrote anything to the handle, zero
  // included, would be noticed.
  ViSession handle = 12345;
  char resource[] = "TCPIP0::127.0.0.1::1::SOCKET";
  const ViStatus status = quvek_init(resource, VI_TRUE, VI_FALSE, &handle);
  EXPECT_LT(status, 0);
  // The cast to unsigned comes before the shift because a negative status would carry its sign
  // bits down. For example 0xBFFF0011 gives 0xBFFF this way, where a signed shift would give
  // 0xFFFFBFFF. Only the upper half is compared, so any error of that family passes.
  EXPECT_EQ(static_cast<std::uint32_t>(status) >> 16, 0xBFFFu) << std::hex << status;  // a VISA error
  EXPECT_EQ(handle, 12345u) << "the caller's handle must stay unwritten";
  const RecordedError error = LastError(0);
  EXPECT_EQ(error.code, status);
  EXPECT_FALSE(error.description.empty());
}

TEST_F(SessionTest, BadOptionStringIsTheDriversError) {
  instrument_ = std::make_unique<VirtualInstrument>();
  std::string resource = Resource();
  ViSession handle = 0;
  char options[] = "Bogus=1";
  EXPECT_EQ(quvek_InitWithOptions(resource.data(), VI_TRUE, VI_FALSE, options, &handle),
            kStatus(0xBFFA004B));  // bad option name
  EXPECT_EQ(handle, 0u);
  // With no session made, the error can only be looked up under handle 0.
  EXPECT_EQ(LastError(0).code, kStatus(0xBFFA004B));
}

// The status stays E_POINTER's; the description says where the registration
// was looked for and how to make it.
TEST_F(SessionTest, UnregisteredDriverGivesEPointerAndSaysHowToRegister) {
  ScopedStateDir fresh;  // no driver registered here
  // VISA is registered in the fresh directory and the driver is not, so the driver's absence is
  // what the open has to report.
  ASSERT_TRUE(RegisterBuildModule(kVisaModule));
  ViSession handle = 0;
  char resource[] = "GPIB0::1::INSTR";
  // The low half, 4003, is that of E_POINTER (0x80004003), placed under the 0xBFFA prefix that the
  // other driver statuses here carry too.
  EXPECT_EQ(quvek_init(resource, VI_FALSE, VI_FALSE, &handle), kStatus(0xBFFA4003));
  EXPECT_EQ(handle, 0u);
  const RecordedError error = LastError(0);
  EXPECT_EQ(error.code, kStatus(0xBFFA4003));
  EXPECT_EQ(error.description, "The instrument driver QuelmorVek is not registered in the state directory " +
                                   fresh.path().string() +
                                   ", so it cannot be created; register it with vek-register (installed) or make run "
                                   "(source tree), as the same user and with the same VEK_STATE_DIR as this program.");
  // The message looked up from the code alone is generic, so the recorded description is the only
  // place where the caller learns the cause.
  EXPECT_EQ(MessageOf(error.code), "Unknown IVI error. The error code is not mapped.");
}

// COM is initialised per thread, and a new std::thread starts without it. The whole life of the
// session therefore runs on the worker, and the last step there checks that closing undid what
// opening had set up.
TEST_F(SessionTest, ThreadWithoutComGetsItForTheSessionAndLosesItAtClose) {
  instrument_ = std::make_unique<VirtualInstrument>();
  std::string resource = Resource();
  std::thread worker([&] {
    ViSession handle = 0;
    ASSERT_EQ(quvek_init(resource.data(), VI_TRUE, VI_FALSE, &handle), VI_SUCCESS) << LastError(0).description;
    char name[16] = {};
    EXPECT_EQ(quvek_GetChannelName(handle, 1, sizeof name, name), VI_SUCCESS);
    EXPECT_STREQ(name, "CH1");
    EXPECT_EQ(quvek_close(handle), VI_SUCCESS);
    // COM is down again on this thread: creation says so.
    vek::com::ComPtr<IQuelmorVek> driver;
    // This has to follow the close on the same thread. Before the close, or on a thread with COM
    // of its own, creation would not report the missing initialisation.
    EXPECT_EQ(vek::com::CreateInstance(CLSID_QuelmorVek, &driver), CO_E_NOTINITIALIZED);
  });
  // The worker uses the resource string by reference, so it must end before this function does. A
  // failed ASSERT inside the lambda returns from the lambda only, and the join is still reached.
  worker.join();
}

// Every function that takes a handle, called with one.
using HandleCall = std::function<ViStatus(ViSession)>;

// Builds a table of names and calls in which the handle is the one thing left open. Outputs point
// at real storage, so a refusal cannot be put down to a null output pointer; UnlockSession gets
// null because its flag is optional. The calls share their buffers, so they are meant to be run
// one after another.
std::vector<std::pair<const char*, HandleCall>> HandleCalls() {
  // Static storage lets the lambdas use these variables without capturing them, and keeps them
  // alive after the function has returned the table.
  static char text[256];
  static ViInt16 i16;
  static ViInt32 i32;
  static ViReal64 r1, r2, r3;
  static ViBoolean b;
  return {
      {"close", [](ViSession vi) { return quvek_close(vi); }},
      {"reset", [](ViSession vi) { return quvek_reset(vi); }},
      {"ResetWithDefaults", [](ViSession vi) { return quvek_ResetWithDefaults(vi); }},
      {"Disable", [](ViSession vi) { return quvek_Disable(vi); }},
      {"InvalidateAllAttributes", [](ViSession vi) { return quvek_InvalidateAllAttributes(vi); }},
      {"revision_query", [](ViSession vi) { return quvek_revision_query(vi, text, text); }},
      {"self_test", [](ViSession vi) { return quvek_self_test(vi, &i16, text); }},
      {"error_query", [](ViSession vi) { return quvek_error_query(vi, &i32, text); }},
      {"LockSession", [](ViSession vi) { return quvek_LockSession(vi, &b); }},
      {"UnlockSession", [](ViSession vi) { return quvek_UnlockSession(vi, nullptr); }},
      {"WriteInstrData", [](ViSession vi) { return quvek_WriteInstrData(vi, text); }},
      {"ReadInstrData", [](ViSession vi) { return quvek_ReadInstrData(vi, 10, text, &i32); }},
      {"GetAttributeViInt32", [](ViSession vi) { return quvek_GetAttributeViInt32(vi, nullptr, 1050203, &i32); }},
      {"GetAttributeViReal64",
       [](ViSession vi) { return quvek_GetAttributeViReal64(vi, nullptr, QUVEK_ATTR_CURRENT_LIMIT, &r1); }},
      {"GetAttributeViBoolean", [](ViSession vi) { return quvek_GetAttributeViBoolean(vi, nullptr, 1050004, &b); }},
      {"GetAttributeViString",
       [](ViSession vi) { return quvek_GetAttributeViString(vi, nullptr, IVI_ATTR_INSTRUMENT_MODEL, 256, text); }},
      {"SetAttributeViInt32",
       [](ViSession vi) { return quvek_SetAttributeViInt32(vi, nullptr, QUVEK_ATTR_FUNCTION, 1); }},
      {"SetAttributeViReal64",
       [](ViSession vi) { return quvek_SetAttributeViReal64(vi, nullptr, QUVEK_ATTR_CURRENT_LIMIT, 1); }},
      {"SetAttributeViBoolean", [](ViSession vi) { return quvek_SetAttributeViBoolean(vi, nullptr, 1050004, 1); }},
      {"ConfigureCurrentLimit", [](ViSession vi) { return quvek_ConfigureCurrentLimit(vi, nullptr, 1.0); }},
      {"ConfigureOCP", [](ViSession vi) { return quvek_ConfigureOCP(vi, nullptr, 0, 1.0); }},
      {"RecallMemory", [](ViSession vi) { return quvek_RecallMemory(vi, nullptr, 1); }},
      {"ProgramConfigure",
       [](ViSession vi) { return quvek_ProgramConfigure(vi, nullptr, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0); }},
      {"Measure", [](ViSession vi) { return quvek_Measure(vi, nullptr, 0, &r1); }},
      {"MeasureAll", [](ViSession vi) { return quvek_MeasureAll(vi, nullptr, &r1, &r2, &r3); }},
      {"QueryCurrentLimitMinMax",
       [](ViSession vi) { return quvek_QueryCurrentLimitMinMax(vi, nullptr, &r1, &r2); }},
      {"QueryInputState", [](ViSession vi) { return quvek_QueryInputState(vi, nullptr, 1, &b); }},
      {"Initiate", [](ViSession vi) { return quvek_Initiate(vi); }},
      {"GetChannelName", [](ViSession vi) { return quvek_GetChannelName(vi, 1, 256, text); }},
  };
}

// Runs the whole table against handles that name no open session. Besides the status, it checks
// that the refusals record nothing under handle 0 and send nothing to the load.
TEST_F(SessionTest, NonPositiveAndClosedHandlesAreRefusedUnrecorded) {
  Open();
  const ViSession closed = vi_;
  vi_ = 0;
  ASSERT_EQ(quvek_close(closed), VI_SUCCESS);
  quvek_ClearError(0);
  // ViSession is unsigned, so the negative handles are written as casts: -1 is 0xFFFFFFFF, and
  // 0x80000000 is the lowest value when read as signed. The closed handle is the positive case, a
  // number that was valid a moment ago.
  for (ViSession bad : {ViSession{0}, static_cast<ViSession>(-1), static_cast<ViSession>(0x80000000u), closed}) {
    for (const auto& [name, call] : HandleCalls()) {
      EXPECT_EQ(call(bad), VI_ERROR_INV_OBJECT) << name << " with handle " << static_cast<ViInt32>(bad);
    }
  }
  EXPECT_EQ(LastError(0).code, VI_SUCCESS);
  EXPECT_THAT(instrument_->Transcript(), IsEmpty());
}

// Each row passes a null where the function needs a pointer. Functions with several outputs are
// given valid pointers for the rest, so the null alone can cause the refusal; MeasureAll, for
// instance, gets its null in the middle. The session is open and valid throughout.
TEST_F(SessionTest, NullOutputPointersAreRefusedBeforeTheInstrumentIsTouched) {
  Open();
  char text[256];
  ViInt16 i16 = 0;
  ViInt32 i32 = 0;
  ViReal64 r = 0;
  ViBoolean b = 0;
  // The lambdas capture by reference, so they write to the locals above and read vi_ at the time
  // of the call. The table must not outlive this test body.
  const std::vector<std::pair<const char*, std::function<ViStatus()>>> calls = {
      {"revision_query driver", [&] { return quvek_revision_query(vi_, nullptr, text); }},
      {"revision_query firmware", [&] { return quvek_revision_query(vi_, text, nullptr); }},
      {"self_test result", [&] { return quvek_self_test(vi_, nullptr, text); }},
      {"self_test message", [&] { return quvek_self_test(vi_, &i16, nullptr); }},
      {"error_query code", [&] { return quvek_error_query(vi_, nullptr, text); }},
      {"error_query message", [&] { return quvek_error_query(vi_, &i32, nullptr); }},
      {"WriteInstrData", [&] { return quvek_WriteInstrData(vi_, nullptr); }},
      {"ReadInstrData buffer", [&] { return quvek_ReadInstrData(vi_, 10, nullptr, &i32); }},
      {"ReadInstrData count", [&] { return quvek_ReadInstrData(vi_, 10, text, nullptr); }},
      {"GetAttributeViInt32", [&] { return quvek_GetAttributeViInt32(vi_, nullptr, QUVEK_ATTR_FUNCTION, nullptr); }},
      {"GetAttributeViInt32 inherent", [&] { return quvek_GetAttributeViInt32(vi_, nullptr, 1050203, nullptr); }},
      {"GetAttributeViReal64",
       [&] { return quvek_GetAttributeViReal64(vi_, nullptr, QUVEK_ATTR_CURRENT_LIMIT, nullptr); }},
      {"GetAttributeViBoolean",
       [&] { return quvek_GetAttributeViBoolean(vi_, nullptr, QUVEK_ATTR_INPUT_ENABLED, nullptr); }},
      {"GetAttributeViSession", [&] { return quvek_GetAttributeViSession(vi_, nullptr, 1, nullptr); }},
      {"GetAttributeViString", [&] { return quvek_GetAttributeViString(vi_, nullptr, 1050302, 10, nullptr); }},
      {"Measure", [&] { return quvek_Measure(vi_, nullptr, 0, nullptr); }},
      {"MeasureAll", [&] { return quvek_MeasureAll(vi_, nullptr, &r, nullptr, &r); }},
      {"QueryInputState", [&] { return quvek_QueryInputState(vi_, nullptr, 1, nullptr); }},
      {"QueryCurrentLimitMinMax", [&] { return quvek_QueryCurrentLimitMinMax(vi_, nullptr, nullptr, &r); }},
      {"QuerySlewRateMinMax", [&] { return quvek_QuerySlewRateMinMax(vi_, nullptr, &r, nullptr); }},
      {"QueryProgramExecutionState",
       [&] { return quvek_QueryProgramExecutionState(vi_, nullptr, &i32, &i32, &i32, nullptr, &r); }},
      {"GetChannelName", [&] { return quvek_GetChannelName(vi_, 1, 16, nullptr); }},
      {"error_message", [&] { return quvek_error_message(vi_, VI_ERROR_TMO, nullptr); }},
  };
  (void)b;
  // The name is streamed into the failure message, since the loop would otherwise not tell which
  // row returned something else.
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), VI_ERROR_USER_BUF) << name;
  EXPECT_THAT(instrument_->Transcript(), IsEmpty());
  EXPECT_EQ(LastError(vi_).code, VI_SUCCESS) << "null pointers are not recorded";
}

TEST_F(SessionTest, DriverFailureIsRecordedWithItsDescriptionUntilCleared) {
  Open();
  char channel[] = "CH9";
  EXPECT_EQ(quvek_ConfigureCurrentLimit(vi_, channel, 1.0), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
  ViStatus code = 0;
  char text[512] = {};
  // A positive status is the size of the description. Asking for it does not use up the error: the
  // next call still finds the same code and text.
  ASSERT_EQ(quvek_GetError(vi_, &code, 0, nullptr) > 0, true) << "bufferSize 0 asks for the size";
  EXPECT_EQ(quvek_GetError(vi_, &code, sizeof text, text), VI_SUCCESS);
  EXPECT_EQ(code, IVI_ERROR_UNKNOWN_CHANNEL_NAME);
  EXPECT_THAT(text, HasSubstr("CH9"));
  EXPECT_EQ(LastError(vi_).code, VI_SUCCESS) << "a complete read clears the error";

  // The same failure is raised again because the complete read above cleared it; this time
  // ClearError has to remove it without a read.
  EXPECT_EQ(quvek_ConfigureCurrentLimit(vi_, channel, 1.0), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
  EXPECT_EQ(quvek_ClearError(vi_), VI_SUCCESS);
  EXPECT_EQ(LastError(vi_).code, VI_SUCCESS);
  // Text crosses as UTF-8 both ways: the driver's description names the channel as given.
  char foreign[] = "Kanal-\xC3\xBC";  // "Kanal-ü"
  EXPECT_EQ(quvek_ConfigureCurrentLimit(vi_, foreign, 1.0), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
  EXPECT_THAT(LastError(vi_).description, HasSubstr("Kanal-\xC3\xBC"));

  // The session stays usable after a failure.
  EXPECT_EQ(quvek_ConfigureCurrentLimit(vi_, nullptr, 1.5), VI_SUCCESS);
}

// A description cut to the caller's buffer ends before a character it
// cannot hold whole, as every other text output does; the error stays
// recorded and the status asks for the whole size.
TEST_F(SessionTest, CutErrorDescriptionNeverEndsInsideACharacter) {
  Open();
  // The characters come from the caller's channel name, which the driver repeats in its
  // description. That puts sequences of three different lengths into the text to be cut.
  char foreign[] = "Kanal-\xF0\x9D\x84\x9E-\xC3\xBC-\xE2\x82\xAC";  // 4-, 2- and 3-byte characters
  ASSERT_EQ(quvek_ConfigureCurrentLimit(vi_, foreign, 1.0), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
  ViStatus code = 0;
  // The size counts the terminating NUL, which is why the string is shortened by one byte after
  // the read. A text of 40 bytes would give 41 here.
  const ViStatus needed = quvek_GetError(vi_, &code, 0, nullptr);
  ASSERT_GT(needed, 1);
  std::string whole(static_cast<std::size_t>(needed), '\0');
  ASSERT_EQ(quvek_GetError(vi_, &code, needed, whole.data()), VI_SUCCESS);  // whole, so cleared
  whole.resize(whole.size() - 1);
  ASSERT_THAT(whole, HasSubstr("\xF0\x9D\x84\x9E"));
  // In UTF-8 the bytes after the first of a character have the form 10xxxxxx. For example 0x84
  // masked with 0xC0 gives 0x80 and counts as a continuation, while the lead byte 0xF0 gives 0xC0
  // and does not.
  const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; };
  // Tries every size that is too small, from room for the NUL alone up to one byte short. The full
  // size is left out because such a read would succeed and clear the error.
  for (ViInt32 size = 1; size < needed; ++size) {
    SCOPED_TRACE(size);
    ASSERT_EQ(quvek_ConfigureCurrentLimit(vi_, foreign, 1.0), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
    // The buffer is eight bytes longer than the size passed on and filled with 0x7F. A missing NUL
    // would let strlen run through the filling to size + 8 and fail the length check, and a write
    // past the size would change the filling.
    std::string buffer(static_cast<std::size_t>(size) + 8, '\x7f');
    EXPECT_EQ(quvek_GetError(vi_, &code, size, buffer.data()), needed);
    const std::size_t written = std::strlen(buffer.c_str());
    ASSERT_LT(written, static_cast<std::size_t>(size));
    EXPECT_EQ(buffer.substr(0, written), whole.substr(0, written));
    // Looks at the first byte that was left out: if it continues a character, the cut went through
    // the middle. The index stays inside the text, since written is at most size - 1 and size is
    // at most needed - 1.
    EXPECT_FALSE(continuation(whole[written])) << "cut inside a character";
    // At most size - 1 bytes of text fit beside the NUL, and dropping a partial character costs at
    // most three of them, so at least size - 4 remain. With size 24 and a four-byte character
    // starting at offset 20, the result is 20 bytes, which just meets the limit.
    EXPECT_GE(written + 4, static_cast<std::size_t>(size)) << "stepped back further than one character";
    EXPECT_EQ(buffer[static_cast<std::size_t>(size)], '\x7f') << "written past the buffer";
    EXPECT_EQ(code, IVI_ERROR_UNKNOWN_CHANNEL_NAME);
  }
  // The last round read with one byte too few, so its error must still be there, whole.
  EXPECT_EQ(LastError(vi_).description, whole) << "a cut read leaves the error recorded";
}

TEST_F(SessionTest, UtilityFunctionsReachTheDriver) {
  Open();
  char driverRevision[256];
  char firmware[256];
  ASSERT_EQ(quvek_revision_query(vi_, driverRevision, firmware), VI_SUCCESS);
  EXPECT_STRNE(driverRevision, "");
  EXPECT_STREQ(firmware, "1.09");

  // Puts one entry in the load's own error queue. The first query must hand it over and remove it,
  // so the second finds code 0 and an empty message.
  Load().QueueError(-113, "Undefined header");
  ViInt32 code = 0;
  char message[256];
  ASSERT_EQ(quvek_error_query(vi_, &code, message), VI_SUCCESS);
  EXPECT_EQ(code, -113);
  EXPECT_THAT(message, HasSubstr("Undefined header"));
  ASSERT_EQ(quvek_error_query(vi_, &code, message), VI_SUCCESS);
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(message, "");

  EXPECT_EQ(quvek_reset(vi_), VI_SUCCESS);
  EXPECT_THAT(Sent(1), ::testing::Contains("*RST"));
  EXPECT_EQ(quvek_InvalidateAllAttributes(vi_), VI_SUCCESS);
}

TEST_F(SessionTest, SelfTestNotSupportedIsNotReportedAsAPlainPass) {
  Open();
  ViInt16 result = 99;
  char message[256];
  // The filling contains no NUL, so the empty string expected below can only come from the call
  // writing one.
  std::memset(message, 'X', sizeof message);
  // The status is a warning, hence positive: a caller that tests for negative values goes on,
  // while one that compares with VI_SUCCESS can tell that no test was run.
  EXPECT_EQ(quvek_self_test(vi_, &result, message), IVI_WARN_NSUP_SELF_TEST);
  EXPECT_STREQ(message, "");
}

TEST_F(SessionTest, ChannelNamesAreBoundedByTheCallersSize) {
  Open();
  char name[8];
  std::memset(name, 'X', sizeof name);
  // The size includes the NUL. With 3, "CH" and its terminator take indexes 0 to 2, index 3 keeps
  // its filling, and the cut is still reported as success.
  ASSERT_EQ(quvek_GetChannelName(vi_, 1, 3, name), VI_SUCCESS);
  EXPECT_STREQ(name, "CH");
  EXPECT_EQ(name[3], 'X');
  ASSERT_EQ(quvek_GetChannelName(vi_, 1, sizeof name, name), VI_SUCCESS);
  EXPECT_STREQ(name, "CH1");

  std::memset(name, 'X', sizeof name);
  EXPECT_EQ(quvek_GetChannelName(vi_, 1, 0, name), VI_SUCCESS);
  EXPECT_EQ(name[0], 'X') << "size 0 receives nothing";

  // Channel indexes count from 1. This load has one channel, so 0 and 2 are the nearest values on
  // either side of the valid range.
  EXPECT_EQ(quvek_GetChannelName(vi_, 0, sizeof name, name), IVI_ERROR_INVALID_VALUE);
  EXPECT_EQ(LastError(vi_).code, IVI_ERROR_INVALID_VALUE);
  EXPECT_EQ(quvek_GetChannelName(vi_, 2, sizeof name, name), IVI_ERROR_INVALID_VALUE);
}

TEST_F(SessionTest, SixteenChannelModelNamesEveryChannel) {
  Open("8TK");
  char name[8];
  ASSERT_EQ(quvek_GetChannelName(vi_, 1, sizeof name, name), VI_SUCCESS);
  EXPECT_STREQ(name, "CH0");
  // The index is a position and not the number in the name: on this model position 16 is CH15,
  // because its names start at CH0.
  ASSERT_EQ(quvek_GetChannelName(vi_, 16, sizeof name, name), VI_SUCCESS);
  EXPECT_STREQ(name, "CH15");
}

// The caller's flag says whether that caller holds the lock. Locking with the flag already true
// takes nothing further, which is why two locks with the same flag are undone by a single unlock.
TEST_F(SessionTest, SessionLockIsIdempotentPerCallerFlag) {
  Open();
  ViBoolean mine = VI_FALSE;
  ASSERT_EQ(quvek_LockSession(vi_, &mine), VI_SUCCESS);
  EXPECT_EQ(mine, VI_TRUE);
  EXPECT_EQ(quvek_LockSession(vi_, &mine), VI_SUCCESS) << "held already: returns at once";

  // Another caller waits until the holder lets go.
  auto other = std::async(std::launch::async, [this] {
    // The flag must start false: a true one would claim the lock is held already, and the call
    // would return without waiting.
    ViBoolean theirs = VI_FALSE;
    const ViStatus status = quvek_LockSession(vi_, &theirs);
    quvek_UnlockSession(vi_, &theirs);
    return status;
  });
  // A second flag of this thread that never took the lock. Unlocking with it must not free what
  // the other flag holds.
  ViBoolean notHeld = VI_FALSE;
  EXPECT_EQ(quvek_UnlockSession(vi_, &notHeld), VI_SUCCESS) << "a caller without the lock releases nothing";
  EXPECT_EQ(quvek_UnlockSession(vi_, &mine), VI_SUCCESS);
  EXPECT_EQ(mine, VI_FALSE);
  // The wait is bounded, so a lock that was not let go shows up as a failed check. The other
  // caller unlocks before it returns, which leaves the lock free for the calls without a flag
  // below.
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(other.get(), VI_SUCCESS);
  // Unlock without lock leaves the lock free.
  EXPECT_EQ(quvek_UnlockSession(vi_, nullptr), VI_SUCCESS);
  // A null flag keeps no record of who holds the lock, so here the lock and the unlock have to be
  // paired by the caller.
  EXPECT_EQ(quvek_LockSession(vi_, nullptr), VI_SUCCESS);
  EXPECT_EQ(quvek_UnlockSession(vi_, nullptr), VI_SUCCESS);
}

TEST_F(SessionTest, EachSessionHasALockOfItsOwn) {
  Open();
  ViBoolean mine = VI_FALSE;
  ASSERT_EQ(quvek_LockSession(vi_, &mine), VI_SUCCESS);
  // A second session on another load is not held up by the first one's lock.
  VirtualInstrument second;
  std::string resource = second.Resource();
  // The first session's lock stays held on the main thread while this runs. If the two sessions
  // shared one lock, the task would not be ready within the ten seconds.
  auto other = std::async(std::launch::async, [&resource] {
    ViSession vi = 0;
    ViStatus status = quvek_init(resource.data(), VI_TRUE, VI_FALSE, &vi);
    // Locks only if the open succeeded, so the status returned is that of the first step to fail.
    // The session is closed in either case, without an unlock before it.
    if (status == VI_SUCCESS) status = quvek_LockSession(vi, nullptr);
    if (vi) quvek_close(vi);
    return status;
  });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(other.get(), VI_SUCCESS);
  EXPECT_EQ(quvek_UnlockSession(vi_, &mine), VI_SUCCESS);
}

// Run only as the child of the test below: opens a session on the load the
// parent names and takes its lock. Exit codes: 0 locked, 3 no session, 4 the
// handle differs from the parent's (nothing proven), 5 lock failed.
TEST(SessionLockChild, LocksItsOwnSession) {
  const char* resource = std::getenv("QUVEK_TEST_CHILD_RESOURCE");
  const char* parentHandle = std::getenv("QUVEK_TEST_CHILD_HANDLE");
  // An ordinary run of the test program sets neither variable, so the test skips itself there
  // instead of ending the whole program through std::exit.
  if (!resource || !parentHandle) GTEST_SKIP() << "only run by SessionTest.LockIsNotSharedWithOtherProcesses";
  // This process has a state directory of its own: the components register here.
  for (const char* module : {kVisaModule, kConfigStoreModule, kDriverModule})
    if (!RegisterBuildModule(module)) std::exit(3);
  std::string name = resource;
  ViSession vi = 0;
  if (quvek_init(name.data(), VI_TRUE, VI_FALSE, &vi) != VI_SUCCESS) std::exit(3);
  // A lock identified by the handle number would clash between processes only if the numbers are
  // equal. With different numbers a successful lock would say nothing, so this gets an exit code
  // of its own.
  if (vi != static_cast<ViSession>(std::strtoul(parentHandle, nullptr, 10))) std::exit(4);
  const ViStatus status = quvek_LockSession(vi, nullptr);
  quvek_close(vi);
  // The result goes back to the parent as the exit code, since the parent sees neither this
  // process's variables nor its checks.
  std::exit(status == VI_SUCCESS ? 0 : 5);
}

// Holds the lock in this process while a second copy of the test program opens a session on
// another load and locks it. The child is polled with a deadline, so a lock that reached across
// processes ends in a failure message and not in a hang.
TEST_F(SessionTest, LockIsNotSharedWithOtherProcesses) {
  Open();
  ASSERT_EQ(quvek_LockSession(vi_, nullptr), VI_SUCCESS);
  // Another process whose session has the same handle number takes its own
  // lock at once.
  VirtualInstrument second;
  const std::string resourceVar = "QUVEK_TEST_CHILD_RESOURCE=" + second.Resource();
  const std::string handleVar = "QUVEK_TEST_CHILD_HANDLE=" + std::to_string(vi_);
  // The child ends with std::exit, past its own state directory's clean-up
  // (but through its exit handlers, which give up its shared memory): it
  // makes that directory inside ours, which goes when this test ends.
  const char* stateDir = std::getenv("VEK_STATE_DIR");
  ASSERT_NE(stateDir, nullptr);
  const std::string tmpVar = std::string("TMPDIR=") + stateDir;
  std::vector<std::string> environment = {resourceVar, handleVar, tmpVar};
  // Copies the inherited environment without its TMPDIR, so that the child finds one entry of that
  // name, the one built above. VEK_STATE_DIR is passed on unchanged.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) environment.emplace_back(*e);
  std::vector<char*> envp;
  // These pointers lead into the strings of environment, so that vector must not change between
  // here and the spawn. The array has to end with a null pointer.
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Names the running program itself, so the child is the same test binary, and the filter limits
  // it to the one test written for it.
  std::string exe = "/proc/self/exe";
  std::string filter = "--gtest_filter=SessionLockChild.LocksItsOwnSession";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t done = 0;
  // With WNOHANG, waitpid returns 0 as long as the child is running, which lets the loop watch the
  // deadline as well.
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The child is still running after the deadline. It is killed and then waited for, so that no
  // zombie process remains before the test is failed.
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the other process waited for this process's lock";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(quvek_UnlockSession(vi_, nullptr), VI_SUCCESS);
}

TEST_F(SessionTest, CloseReleasesCallersWaitingForTheLock) {
  Open();
  ViBoolean mine = VI_FALSE;
  ASSERT_EQ(quvek_LockSession(vi_, &mine), VI_SUCCESS);
  // The waiter gets a copy of the handle because vi_ is set to zero on this thread while the other
  // one may be running.
  const ViSession handle = vi_;
  auto waiter = std::async(std::launch::async, [handle] { return quvek_LockSession(handle, nullptr); });
  vi_ = 0;
  EXPECT_EQ(quvek_close(handle), VI_SUCCESS);
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The result is the same in both possible orders: a waiter already blocked is woken by the close
  // and refused, and one that starts only afterwards finds the handle closed. The lock is never
  // released by an unlock here.
  EXPECT_EQ(waiter.get(), VI_ERROR_INV_OBJECT);
}

TEST_F(SessionTest, RawIoIsByteTransparentAndBoundedByTheCount) {
  Open();
  char query[] = "*IDN?";
  ASSERT_EQ(quvek_WriteInstrData(vi_, query), VI_SUCCESS);
  EXPECT_THAT(Sent(1), ElementsAre("*IDN?"));
  const std::string identity = Load().Identity() + "\n";

  // Five bytes asked: five written, nothing after them; the rest stays for the next read.
  char buffer[64];
  std::memset(buffer, 'X', sizeof buffer);
  ViInt32 count = -1;
  // Takes only part of the reply. The count fills what was asked for, so no NUL is added and index
  // 5 keeps its filling.
  ASSERT_EQ(quvek_ReadInstrData(vi_, 5, buffer, &count), VI_SUCCESS);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::string(buffer, 5), identity.substr(0, 5));
  EXPECT_EQ(buffer[5], 'X');
  std::memset(buffer, 'X', sizeof buffer);
  // Asking for one byte less than the buffer holds leaves room for the NUL: at most 63 bytes are
  // read, so buffer[count] is within the 64 even then.
  ASSERT_EQ(quvek_ReadInstrData(vi_, sizeof buffer - 1, buffer, &count), VI_SUCCESS);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), identity.substr(5));
  EXPECT_EQ(buffer[count], '\0') << "a NUL follows when there is room";

  // Bytes above 0x7F cross unchanged both ways.
  char raw[] = "SYST:TEXT \xB5\xE9\xFF";
  ASSERT_EQ(quvek_WriteInstrData(vi_, raw), VI_SUCCESS);
  EXPECT_THAT(Sent(1), ElementsAre("SYST:TEXT \xB5\xE9\xFF"));
  // The load will answer the next query with these bytes in place of its identity, which tests the
  // reading direction with the same ordinary query.
  Load().ReplaceNextReply("\xB5\xE9 ok\n");
  ASSERT_EQ(quvek_WriteInstrData(vi_, query), VI_SUCCESS);
  ASSERT_EQ(quvek_ReadInstrData(vi_, sizeof buffer - 1, buffer, &count), VI_SUCCESS);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "\xB5\xE9 ok\n");

  // A count of zero or less reads nothing and touches no instrument.
  instrument_->ClearTranscript();
  std::memset(buffer, 'X', sizeof buffer);
  // Starts from -1, so that the zero expected below must have been written by the call.
  count = -1;
  EXPECT_EQ(quvek_ReadInstrData(vi_, 0, buffer, &count), VI_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(quvek_ReadInstrData(vi_, -4, buffer, &count), VI_SUCCESS);
  EXPECT_EQ(buffer[0], 'X');
}

TEST_F(SessionTest, RawReadOfALostConnectionIsTheVisaError) {
  Open();
  // The connection goes only after the load has received the next message. The write therefore
  // still succeeds, and the loss comes to light in the read.
  Load().DropAfterNextMessage();
  char query[] = "*IDN?";
  ASSERT_EQ(quvek_WriteInstrData(vi_, query), VI_SUCCESS);
  char buffer[16];
  std::memset(buffer, 'X', sizeof buffer);
  ViInt32 count = -1;
  EXPECT_EQ(quvek_ReadInstrData(vi_, sizeof buffer, buffer, &count), VI_ERROR_CONN_LOST);
  // Unlike a refused handle or a null pointer, a failure of the connection is recorded against the
  // session.
  EXPECT_EQ(LastError(vi_).code, VI_ERROR_CONN_LOST);
  EXPECT_EQ(buffer[0], 'X') << "a failed read writes nothing";
}

}  // namespace
