// SCPI message rules: compound header paths, short and long forms, letter
// case, quoted strings, and the error queue.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "vekload/virtual_load.h"

namespace vek::vekload {
namespace {

// Drives a VirtualLoad directly through Execute(), with no transport, and checks how it parses
// SCPI messages. One table sends compound messages and compares either their own reply or that of
// a follow-up query; a second sends single faulty messages and compares the queued codes through
// Codes. The remaining tests cover the queue itself: reading order, clearing, overflow, and which
// units of a message still run after an error. Every test builds its own load, so neither settings
// nor errors carry over between cases.
std::vector<int> Codes(const VirtualLoad& load) {
  std::vector<int> codes;
  for (const auto& e : load.Errors()) codes.push_back(e.first);
  return codes;
}

LoadConfig Model(const char* model) {
  LoadConfig cfg;
  cfg.model = model;
  return cfg;
}

struct CompoundCase {
  const char* name;
  const char* model;
  const char* message;
  const char* query;      // asked afterwards ("" for none)
  const char* reply;      // reply to the message, or to the query when given
  // GoogleTest finds this by argument-dependent lookup, so a failing case shows its message
  // instead of the raw bytes of the struct.
  friend void PrintTo(const CompoundCase& c, std::ostream* os) { *os << c.message; }
};

class VekloadCompound : public ::testing::TestWithParam<CompoundCase> {};

TEST_P(VekloadCompound, FollowsThePathRules) {
  const CompoundCase& c = GetParam();
  VirtualLoad load(Model(c.model));
  const std::string first = load.Execute(c.message);
  // With a query, the message itself must stay silent and the setting is read back separately;
  // without one, the message contains its own queries and its reply is compared directly.
  if (*c.query) {
    EXPECT_EQ(first, "");
    EXPECT_EQ(load.Execute(c.query), c.reply);
  } else {
    EXPECT_EQ(first, c.reply);
  }
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(load.Errors().empty()) << load.Errors().front().first;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, VekloadCompound,
    ::testing::Values(
        // ';' keeps the header path: CR is FUNC:RESP:CR.
        CompoundCase{"KeepsPath", "6TL", "FUNC:RESP:CV FAST;CR NORM", "FUNC:RESP:CV?;CR?", "FAST;NORM"},
        CompoundCase{"QueriesJoined", "6TA", "CURR 2;:INP 1;:MEAS:VOLT?;CURR?;POW?", "",
                     "11.90000;2.00000;23.80000"},
        // A leading ':' returns to the root.
        CompoundCase{"RootReset", "6TA", "CURR:PROT 5;:CURR 1.5", "CURR?;CURR:PROT?", "1.50000;5.00000"},
        // A common command leaves the path alone.
        CompoundCase{"CommonKeepsPath", "6TA", "CURR:PROT 7;*CLS;PROT 8", "CURR:PROT?", "8.00000"},
        CompoundCase{"ProgramHeader", "6T",
                     "PROG:NAME 2;MODE NCR;CRAN HIGH;VRAN LOW;LOOP 3;LINP 1;LVAL 1.500000;CHA 0;NSP:DEL:ALL",
                     "PROG:NAME?;MODE?;CRAN?;VRAN?;LOOP?;LINP?;LVAL?;CHA?", "2;NCR;HIGH;LOW;3;1;1.50000;0"},
        CompoundCase{"PulseCommand", "6TA", "CURR 10.000000;:PULS:DCYC 50.000000;FREQ 1000.000000;LEV:CURR 2.000000",
                     "CURR?;:PULS:DCYC?;FREQ?;LEV:CURR?", "10.00000;50.00000;1000.00000;2.00000"},
        CompoundCase{"LongForms", "6TA", "CURRent:PROTection:ACTion LIMit;:current 3",
                     "curr:prot:act?;:MEASure:CURRent?", "LIM;0.00000"},
        CompoundCase{"QuotedSemicolon", "6TA", "PROG:MEMO \"a;b\"\"c\";MEMO?", "", "\"a;b\"\"c\""},
        CompoundCase{"TrailingSemicolon", "6TA", "CURR 1;", "CURR?", "1.00000"},
        CompoundCase{"ResetSequence", "6TA", "*CLS;:STAT:PRES;:ABOR;:INP:SHOR 0", "INP:SHOR?", "0"},
        CompoundCase{"StopSequence", "VEK-Y", "*CLS;:ABOR;:INST:COUP NONE", "INST:COUP?", "NONE"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  const char* message;
  int code;
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.message; }
};

class VekloadErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(VekloadErrors, QueuesTheScpiError) {
  const ErrorCase& c = GetParam();
  VirtualLoad load;
  EXPECT_EQ(load.Execute(c.message), "");
  // Comparing the whole vector also fails when one mistake queues a second error.
  EXPECT_EQ(Codes(load), std::vector<int>{c.code});
}

// These run on the default 6TA. The 139 of OutOfRange lies just above its 132 A full scale times
// 1.05, which is 138.6. CURRE is neither the short form CURR nor the full CURRENT, so it counts as
// an unknown header.
INSTANTIATE_TEST_SUITE_P(
    Codes, VekloadErrors,
    ::testing::Values(ErrorCase{"Unknown", "FOO 1", -113}, ErrorCase{"UnknownQuery", "FOO?", -113},
                      ErrorCase{"PartialForm", "CURRE 1", -113},
                      // The root has no PROT node.
                      ErrorCase{"PathNotKept", "CURR 1;:PROT 2", -113},
                      ErrorCase{"OtherModelsHeader", "INST:NSEL 1", -113},
                      ErrorCase{"PairOnSingleResponseModel", "FUNC:RESP:CV FAST", -113},
                      ErrorCase{"Missing", "CURR", -109}, ErrorCase{"TooMany", "CURR 1,2", -108},
                      ErrorCase{"NotANumber", "CURR abc", -104}, ErrorCase{"OutOfRange", "CURR 139", -222},
                      ErrorCase{"BadWord", "FUNC XX", -224}, ErrorCase{"MediumVoltageRange", "VOLT:RANG MED", -224},
                      ErrorCase{"OpenQuote", "PROG:MEMO \"abc", -102}, ErrorCase{"EmptyNode", "CURR::PROT 1", -102},
                      ErrorCase{"ParamOnIdn", "*IDN? 1", -108}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VekloadErrorQueue, ReportsOldestFirstThenNoError) {
  VirtualLoad load;
  load.Execute("FOO");
  load.Execute("CURR 999");
  EXPECT_EQ(load.Execute("SYST:ERR?"), "-113,\"Undefined header\"");
  EXPECT_EQ(load.Execute("SYST:ERR?"), "-222,\"Data out of range\"");
  // Each SYST:ERR? removes the entry it reports, so the third one finds the queue empty.
  EXPECT_EQ(load.Execute("SYST:ERR?"), "0,\"No error\"");
}

TEST(VekloadErrorQueue, InjectedErrorsAndClear) {
  VirtualLoad load;
  load.QueueError(-222, "Data out of range");
  load.QueueError(-300, "Device-specific error");
  // The second unit relies on the kept SYST path, and the two entries come back oldest first,
  // joined by a semicolon.
  EXPECT_EQ(load.Execute("SYST:ERR?;ERR?"), "-222,\"Data out of range\";-300,\"Device-specific error\"");
  load.QueueError(-100, "Command error");
  load.Execute("*CLS");
  EXPECT_EQ(load.Execute("SYST:ERR?"), "0,\"No error\"");
}

TEST(VekloadErrorQueue, OverflowKeepsOldestAndMarksTheLast) {
  VirtualLoad load;
  for (int i = 0; i < 40; ++i) load.Execute("FOO");
  const auto errors = load.Errors();
  // Of the 40 errors 32 entries remain; the last one holds the overflow mark -350 instead of
  // another -113.
  ASSERT_EQ(errors.size(), 32u);
  EXPECT_EQ(errors.front().first, -113);
  EXPECT_EQ(errors.back().first, -350);
}

TEST(VekloadErrorQueue, CommandErrorAbandonsTheRestOfTheMessage) {
  VirtualLoad load;
  load.Execute("FOO;CURR 3");
  // The undefined header stops the message, so CURR 3 is not carried out and the current keeps its
  // initial 0.
  EXPECT_EQ(load.Channel(1).current, 0.0);
  // An execution error does not: the following unit still runs.
  load.Execute("CURR 999;:CURR:PROT 4");
  EXPECT_EQ(load.Channel(1).current_protection, 4.0);
  // Both errors are still there because reading through Errors() copies the queue and does not
  // consume it, unlike SYST:ERR?.
  EXPECT_EQ(Codes(load), (std::vector<int>{-113, -222}));
}

TEST(VekloadErrorQueue, FailedQueryLeavesOnlyTheOthersReplies) {
  VirtualLoad load;
  // The failed query adds no empty field: the reply is 0, not a semicolon followed by 0.
  EXPECT_EQ(load.Execute("CURR? FOO;:INP?"), "0");
  EXPECT_EQ(Codes(load), std::vector<int>{-224});
}

}  // namespace
}  // namespace vek::vekload
