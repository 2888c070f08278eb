// The older command set of the 8T and 8TK models: channel path, settings,
// measurement, status, memories, sequences and the error query.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "vekload/virtual_load.h"

namespace vek::vekload {
namespace {

// Defaults to an 8T with a boost of 0; the limits test passes 2 to get a higher current limit.
LoadConfig Legacy(const char* model = "8T", int boost = 0) {
  LoadConfig cfg;
  cfg.model = model;
  cfg.boost = boost;
  return cfg;
}

struct LegacySetting {
  const char* command;
  const char* query;
  const char* reply;
  friend void PrintTo(const LegacySetting& c, std::ostream* os) { *os << c.command; }
};

class VekloadLegacySettings : public ::testing::TestWithParam<LegacySetting> {};

// Each case gets a fresh load, so the closing ERR? speaks for this command and this query alone.
// Without it, a query that answers correctly but also queues an error would pass.
TEST_P(VekloadLegacySettings, StoresAndReadsBack) {
  VirtualLoad load(Legacy());
  load.Execute(GetParam().command);
  EXPECT_EQ(load.Execute(GetParam().query), GetParam().reply);
  EXPECT_EQ(load.Execute("ERR?"), "0");
}

// Most queries echo the argument. NEWSEQ takes two, and SEQMOD? gives back the first of them. RSET
// is written and read in ohms although the channel stores a conductance, so its reply has gone
// through the reciprocal twice.
INSTANTIATE_TEST_SUITE_P(
    DriverCommands, VekloadLegacySettings,
    ::testing::Values(LegacySetting{"ISET 3.00000", "ISET?", "3.00000"},
                      LegacySetting{"PSET 100.00000", "PSET?", "100.00000"},
                      LegacySetting{"VSET 12.00000", "VSET?", "12.00000"},
                      LegacySetting{"RSET 2.00000", "RSET?", "2.00000"},
                      LegacySetting{"STARTTIME 5", "STARTTIME?", "5"}, LegacySetting{"TRTF 2", "TRTF?", "2"},
                      LegacySetting{"LOAD 1", "LOAD?", "1"}, LegacySetting{"SHORT 1", "SHORT?", "1"},
                      LegacySetting{"INP:TRIG 1", "INP:TRIG?", "1"}, LegacySetting{"CCRANGE 0", "CCRANGE?", "0"},
                      LegacySetting{"CRRANGE 1", "CRRANGE?", "1"}, LegacySetting{"CCCR 2", "CCCR?", "2"},
                      LegacySetting{"CV 1", "CV?", "1"}, LegacySetting{"PATH 3", "PATH?", "3"},
                      LegacySetting{"NEWSEQ 4,1", "SEQMOD?", "4"}));

struct FunctionCase {
  int cccr;
  int cv;
  const char* function;
  friend void PrintTo(const FunctionCase& c, std::ostream* os) { *os << c.function; }
};

class VekloadLegacyFunction : public ::testing::TestWithParam<FunctionCase> {};

// The function is built from two separate settings: CCCR chooses CC or CR, and CV 1 appends CV.
// CCCR 2 with CV 1 gives CRCV, yet the queries must still answer 2 and 1, so the combined name may
// not lose either half.
TEST_P(VekloadLegacyFunction, ModePairGivesTheFunction) {
  VirtualLoad load(Legacy());
  load.Execute("CCCR " + std::to_string(GetParam().cccr));
  load.Execute("CV " + std::to_string(GetParam().cv));
  EXPECT_EQ(load.Channel(0).function, GetParam().function);
  EXPECT_EQ(load.Execute("CCCR?;CV?"), std::to_string(GetParam().cccr) + ";" + std::to_string(GetParam().cv));
}

INSTANTIATE_TEST_SUITE_P(Pairs, VekloadLegacyFunction,
                         ::testing::Values(FunctionCase{1, 0, "CC"}, FunctionCase{2, 0, "CR"},
                                           FunctionCase{1, 1, "CCCV"}, FunctionCase{2, 1, "CRCV"}));

TEST(VekloadLegacy, PathAddressesOneOfSixteenChannels) {
  VirtualLoad load(Legacy());
  EXPECT_EQ(load.ChannelNumbers().size(), 16u);
  EXPECT_EQ(load.ChannelNumbers().back(), 15);
  // Channels count from 0, so 15 is the last of sixteen. PATH stays in force for the commands
  // after it, which is why ISET and RSET leave channel 0 alone.
  load.Execute("PATH 15");
  load.Execute("ISET 2.00000");
  load.Execute("RSET 4.00000");
  EXPECT_EQ(load.Channel(15).current, 2.0);
  // The resistance of 4 ohms is held as its reciprocal, 0.25 S.
  EXPECT_EQ(load.Channel(15).conductance, 0.25);
  EXPECT_EQ(load.Channel(0).current, 0.0);
  // A refused path must not move the selection; otherwise later settings would land on a channel
  // nobody chose.
  load.Execute("PATH 16");
  EXPECT_EQ(load.Execute("ERR?"), "2");
  EXPECT_EQ(load.SelectedChannel(), 15);
}

// An unknown command queues 1 and a bad or out-of-range argument queues 2. ERR? returns the oldest
// entry and removes it, so the replies follow the order of the commands, and 0 means the queue is
// empty. An error queued from outside is reported by its number without the text.
TEST(VekloadLegacy, ErrorNumbers) {
  VirtualLoad load(Legacy());
  load.Execute("BOGUS 1");
  load.Execute("ISET abc");
  load.Execute("STOALL 0");  // storing starts at 1
  EXPECT_EQ(load.Execute("ERR?"), "1");
  EXPECT_EQ(load.Execute("ERR?"), "2");
  EXPECT_EQ(load.Execute("ERR?"), "2");
  EXPECT_EQ(load.Execute("ERR?"), "0");
  load.QueueError(24, "Alarm State");
  EXPECT_EQ(load.Execute("ERR?"), "24");
}

TEST(VekloadLegacy, LimitsFollowModelNumberAndBoost) {
  VirtualLoad single(Legacy("8T"));  // 448: 120 A
  single.Execute("ISET 200");
  EXPECT_EQ(single.Execute("ERR?"), "2");
  // 200 A lies above the 120 A of one unit but below the 240 A of two.
  VirtualLoad boosted(Legacy("8T", 2));
  boosted.Execute("ISET 200");
  EXPECT_EQ(boosted.Execute("ERR?"), "0");
  VirtualLoad tk(Legacy("8TK"));  // 448: 30 A, 2.5 S
  tk.Execute("ISET 40");
  // RSET is checked as a conductance: 0.1 ohm is 10 S, above the limit of 2.5 S. A small
  // resistance is therefore the one that gets refused.
  tk.Execute("RSET 0.1");
  EXPECT_EQ(tk.Execute("ERR?;ERR?;ERR?"), "2;2;0");
}

// STOALL and RCLALL work on every channel whatever PATH says. The second STOALL 1 stores channel 2
// again with its 5 A still set, so nothing is lost. Both channels are then set to 9 A, which makes
// the recall visible.
TEST(VekloadLegacy, ResetSequenceReachesEveryChannel) {
  VirtualLoad load(Legacy());
  load.Execute("PATH 2;ISET 5;STOALL 1");
  load.Execute("PATH 0;ISET 1;STOALL 1");
  load.Execute("PATH 0;ISET 9");
  load.Execute("PATH 2;ISET 9");
  // Sent while PATH is 2, yet channel 0 must return to 1 A too. The trailing @@ must not spoil the
  // argument of RCLALL.
  load.Execute("STOP; EXECUTE 0;RCLALL 1@@");
  EXPECT_EQ(load.Channel(0).current, 1.0);
  EXPECT_EQ(load.Channel(2).current, 5.0);
  load.Execute("CLR@@");
  EXPECT_EQ(load.Execute("ERR?"), "0");
}

TEST(VekloadLegacy, MeasurementAndStatus) {
  VirtualLoad load(Legacy());
  load.Execute("ISET 4;LOAD 1");
  // The power is the product of the other two readings: 11.8 V x 4 A = 47.2 W.
  EXPECT_EQ(load.Execute("VOLT?;CURR?;POW?"), "11.80000;4.00000;47.20000");
  // The status bits are set as a mask and read back in decimal; RESET clears them.
  load.SetQuestionable(0, 0x002);
  EXPECT_EQ(load.Execute("STS?"), "2");
  load.Execute("RESET");
  EXPECT_EQ(load.Execute("STS?"), "0");
  // At 4 A the voltage is 11.80 V, just under the 11.9 V set here, so the voltage limit takes
  // over.
  load.Execute("CV 1;VSET 11.9");
  EXPECT_EQ(load.Execute("STS?"), "64");  // constant voltage holds
}

TEST(VekloadLegacy, NormalSequenceAsTheDriverSendsIt) {
  VirtualLoad load(Legacy());
  // Programs are kept per channel. Everything below is stored under channel 1, which is why the
  // checks ask for Program(1, ...).
  load.Execute("PATH 1");
  EXPECT_EQ(load.Execute("SEQMOD?"), "2");
  load.Execute("NEWSEQ 4,1");
  // The third, fourth and fifth arguments are the loop count 5, the chained program 2 and the last
  // program 16.
  load.Execute("SEQUENCE 3,3,5,2,16");
  load.Execute("PROGRAM 16;STEP 1,0,1.500000,1,0,1,0,0;EOS");
  load.Execute("PROGRAM 3");
  load.Execute("STEP 1,0,2.5000,0.1000,1,1,1,0");
  // The flags of this step are set in its second and last fields, and they read back as ramp and
  // pause.
  load.Execute("STEP 2,1,3.0000,0.2000,0,0,0,1");
  EXPECT_EQ(load.Execute("ERR?"), "0");

  const ProgramState p = load.Program(1, 3);
  EXPECT_EQ(p.loop, 5);
  EXPECT_EQ(p.chain, 2);
  EXPECT_EQ(p.last_program, 16);
  ASSERT_EQ(p.steps.size(), 2u);
  EXPECT_EQ(p.steps[0].value, 2.5);
  EXPECT_TRUE(p.steps[0].trigger);
  EXPECT_TRUE(p.steps[0].short_circuit);
  EXPECT_TRUE(p.steps[1].ramp);
  EXPECT_TRUE(p.steps[1].pause);
  EXPECT_EQ(load.Program(1, 16).steps.at(0).value, 1.5);
  // Storing a program must leave the channel's own current setting untouched.
  EXPECT_EQ(load.Channel(1).current, 0.0);
}

TEST(VekloadLegacy, FastSequenceRunsAsProgramEight) {
  VirtualLoad load(Legacy());
  load.Execute("NEWSEQ 11");
  load.Execute("SEQUENCE 8,8,2,0,16,0.001000");
  load.Execute("PROGRAM 16;STEP 1,0.500000,0;EOS");
  load.Execute("PROGRAM 8");
  // Sending step 4 alone gives the program four entries, so the steps before it exist without
  // having been sent.
  load.Execute("STEP 4,1.5000,1");
  EXPECT_EQ(load.Program(0, 8).steps.size(), 4u);
  EXPECT_EQ(load.Program(0, 8).time_slice, 0.001);
  // The first field gives the state, 1 for stopped, 2 for running and 3 for paused, and the third
  // gives the program.
  EXPECT_EQ(load.Execute("RUNNING?"), "1,0,8,0,0");
  load.Execute("EXECUTE 1;RUN 8");
  EXPECT_EQ(load.Execute("RUNNING?"), "2,0,8,1,1");
  load.Execute("PAUSE 1");
  EXPECT_EQ(load.Execute("RUNNING?").front(), '3');
  load.Execute("EXECUTE 0");
  EXPECT_EQ(load.Run(0).state, "STOP");
  load.Execute("RUN 9");
  EXPECT_EQ(load.Execute("ERR?"), "2");
}

// TRG must apply both things prepared before it: the triggered current of 3 A and switching the
// input on, for which no LOAD 1 was sent. The commands after it shut everything down again and
// must be accepted without an error.
TEST(VekloadLegacy, DisableSequenceAndTrigger) {
  VirtualLoad load(Legacy());
  load.Execute("TRIGISET 3;INP:TRIG 1;SW 1");
  load.Execute("TRG");
  EXPECT_EQ(load.Channel(0).current, 3.0);
  EXPECT_TRUE(load.Channel(0).input);
  load.Execute("EXECUTE 0");
  load.Execute("SW 0");
  load.Execute("TRIGSTOP");
  load.Execute("PROG:CLE");
  EXPECT_FALSE(load.Channel(0).pulse);
  EXPECT_EQ(load.Execute("ERR?"), "0");
}

}  // namespace
}  // namespace vek::vekload
