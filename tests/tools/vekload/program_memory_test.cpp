// Sequence programs and setup memories over SCPI: what the driver's program
// and step sends store, the store-memory group of the setup-memory tool,
// presets and save/recall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vekload/virtual_load.h"

namespace vek::vekload {
namespace {

// Sets the model name alone and leaves every other field at its default.
LoadConfig Model(const char* model) {
  LoadConfig cfg;
  cfg.model = model;
  return cfg;
}

// Reduces the error queue to its numbers, in queue order, and leaves the entries in place. A later
// call in the same test therefore still sees the earlier errors.
std::vector<int> Codes(const VirtualLoad& load) {
  std::vector<int> codes;
  for (const auto& e : load.Errors()) codes.push_back(e.first);
  return codes;
}

TEST(VekloadPrograms, NormalProgramHeaderAndStepsAsTheDriverSendsThem) {
  VirtualLoad load(Model("6T"));
  // After PROG:NAME, the following headers without a leading colon are resolved under PROG, so
  // MODE means PROG:MODE. The selected program stays in force for later messages, which is why the
  // step commands need not name it.
  load.Execute("PROG:NAME 2;MODE NCR;CRAN HIGH;VRAN LOW;LOOP 3;LINP 1;LVAL 1.500000;CHA 0;NSP:DEL:ALL");
  load.Execute(":PROG:MEMO \"ramp test\"");
  // The arguments are the position, the value, the time and four flags. Flags 1,0,1,0 read back as
  // input and trigger, and 0,1,0,1 in the next line as ramp and pause.
  load.Execute("PROG:NSP:INS 1,2.5000,0.1000,1,0,1,0");
  load.Execute("PROG:NSP:INS 2,3.0000,0.2000,0,1,0,1");
  // Position 1 is taken, so the steps already there move back by one: the values end up as 1.0,
  // 2.5, 3.0. An insert that overwrote would leave two steps.
  load.Execute("PROG:NSP:INS 1,1.0000,0.3000,1,0,0,0");  // inserted in front
  ASSERT_TRUE(load.Errors().empty()) << load.Errors().front().first;

  const ProgramState p = load.Program(1, 2);
  EXPECT_EQ(p.mode, "NCR");
  EXPECT_EQ(p.current_range, "HIGH");
  EXPECT_EQ(p.voltage_range, "LOW");
  EXPECT_EQ(p.loop, 3);
  EXPECT_TRUE(p.last_input);
  EXPECT_EQ(p.last_value, 1.5);
  EXPECT_EQ(p.chain, 0);
  EXPECT_EQ(p.memo, "ramp test");
  ASSERT_EQ(p.steps.size(), 3u);
  EXPECT_EQ(p.steps[0].value, 1.0);
  EXPECT_EQ(p.steps[1].value, 2.5);
  EXPECT_EQ(p.steps[1].time, 0.1);
  EXPECT_TRUE(p.steps[1].input);
  EXPECT_TRUE(p.steps[1].trigger);
  EXPECT_FALSE(p.steps[1].pause);
  EXPECT_TRUE(p.steps[2].ramp);
  EXPECT_TRUE(p.steps[2].pause);
  EXPECT_FALSE(p.steps[2].input);

  // A new header deletes the program's steps before the steps are sent again.
  load.Execute("PROG:NAME 2;MODE NCC;CRAN LOW;VRAN HIGH;LOOP 1;LINP 0;LVAL 0.000000;CHA 3;NSP:DEL:ALL");
  EXPECT_TRUE(load.Program(1, 2).steps.empty());
  EXPECT_EQ(load.Program(1, 2).chain, 3);
}

// The fast program has a length set by END and steps that are edited in place. Steps 1 and 3 are
// sent, and the list still holds three entries.
TEST(VekloadPrograms, FastProgramHeaderAndSteps) {
  VirtualLoad load(Model("6TA"));
  // The leading colon starts again from the root, and the path then stays at PROG:FSP, so END is
  // the end address of the fast program.
  load.Execute("PROG:NAME 11;MODE FCR;CRAN MED;VRAN HIGH;LOOP 2;LINP 0;LVAL 0.000000;:PROG:FSP:TIME 0.000100;END 3");
  load.Execute("PROG:FSP:EDIT 1,1.5000,0");
  load.Execute("PROG:FSP:EDIT 3,2.5000,1");
  ASSERT_TRUE(load.Errors().empty()) << load.Errors().front().first;
  const ProgramState p = load.Program(1, 11);
  EXPECT_EQ(p.mode, "FCR");
  EXPECT_EQ(p.time_slice, 0.0001);
  EXPECT_EQ(p.end_address, 3);
  ASSERT_EQ(p.steps.size(), 3u);
  EXPECT_EQ(p.steps[2].value, 2.5);
  EXPECT_TRUE(p.steps[2].trigger);
  // The step time belongs to the frame's form only.
  load.Execute("PROG:FSP:EDIT 1,1.5000,0,0.5000");
  // The fourth argument draws -108, the SCPI code for a parameter that is not allowed.
  EXPECT_EQ(Codes(load), std::vector<int>{-108});
}

// The frame needs no PROG:NAME before the header: loop count, time and end address land in program
// 11. Its EDIT takes a fourth argument, the step time, which the other models refuse.
TEST(VekloadPrograms, FrameFastProgramWithStepTimes) {
  VirtualLoad load(Model("VEK-Y"));
  load.Execute("FUNC CR");
  load.Execute("PROG:LOOP 4;LINP 1;LVAL 2.000000;:PROG:FSP:TIME 1.000000;END 11");
  load.Execute("PROG:FSP:EDIT 1,0.5000,1,0.2500");
  load.Execute("PROG:NAME 11;STAT RUN");
  ASSERT_TRUE(load.Errors().empty()) << load.Errors().front().first;
  const ProgramState p = load.Program(1, 11);
  EXPECT_EQ(p.loop, 4);
  EXPECT_EQ(p.end_address, 11);
  EXPECT_EQ(p.steps.at(0).time, 0.25);
  EXPECT_EQ(load.Run(1).state, "RUN");

  load.Execute("PROG:NAME 2");
  load.Execute("PROG:NSP:DEL:ALL");
  // On the frame, program 2 is out of range (-222), and the NSP branch does not exist at all
  // (-113).
  EXPECT_EQ(Codes(load), (std::vector<int>{-222, -113}));
}

// One code per line, in order. An unknown number, a chain on program 11 and too many loops are out
// of range (-222); a mode of the wrong kind is an illegal value (-224); and a normal step sent to
// the fast program conflicts with the selection (-221).
TEST(VekloadPrograms, RulesOfProgramNumbersAndValues) {
  VirtualLoad load(Model("6T"));
  load.Execute("PROG:NAME 12");          // no such program
  load.Execute("PROG:NAME 11;MODE NCC");  // normal mode on the fast program
  load.Execute("PROG:NAME 11;CHA 1");     // the fast program chains nowhere
  load.Execute("PROG:NAME 1;MODE FCC");
  load.Execute("PROG:NAME 1;LOOP 10000");
  load.Execute("PROG:NAME 11;NSP:INS 1,1,1,1,0,0,0");
  EXPECT_EQ(Codes(load), (std::vector<int>{-222, -224, -222, -224, -222, -221}));
}

// Two programs of 128 steps use up the 256, so a single step for program 3 fails with -225
// although that program is empty. The limit has to be counted over the programs together.
TEST(VekloadPrograms, NormalProgramsShare256Steps) {
  VirtualLoad load(Model("6T"));
  for (int program = 1; program <= 2; ++program) {
    load.Execute("PROG:NAME " + std::to_string(program));
    for (int step = 1; step <= 128; ++step) load.Execute("PROG:NSP:INS " + std::to_string(step) + ",1,1,1,0,0,0");
  }
  ASSERT_TRUE(load.Errors().empty());
  load.Execute("PROG:NAME 3;NSP:INS 1,1,1,1,0,0,0");
  EXPECT_EQ(Codes(load), std::vector<int>{-225});
  // Deleting frees the room again.
  load.Execute("PROG:NAME 1;NSP:DEL:ALL;:PROG:NAME 3;NSP:INS 1,1,1,1,0,0,0");
  EXPECT_EQ(load.Program(1, 3).steps.size(), 1u);
}

TEST(VekloadPrograms, ExecutionStateAndClear) {
  VirtualLoad load(Model("6T"));
  EXPECT_EQ(load.Execute("PROG:EXEC?"), "STOP,0.000,0,0,1");
  load.Execute("PROG:NAME 3;STAT RUN");
  const std::string running = load.Execute("PROG:EXEC?");
  // The second field is a time and may change from run to run, so the checks compare the text
  // before and after it. The last six characters are ",1,1,3", ending in the program selected by
  // NAME 3.
  EXPECT_EQ(running.substr(0, 4), "RUN,");
  EXPECT_EQ(running.substr(running.size() - 6), ",1,1,3");
  load.Execute("PROG:STAT PAUS");
  EXPECT_EQ(load.Execute("PROG:EXEC?").substr(0, 5), "PAUS,");
  // CONT takes a paused run back to RUN.
  load.Execute("PROG:STAT CONT");
  EXPECT_EQ(load.Run(1).state, "RUN");
  load.Execute("PROG:STAT STOP;:INP 0");
  EXPECT_EQ(load.Execute("PROG:EXEC?").substr(0, 5), "STOP,");

  load.Execute("PROG:NAME 4;MEMO \"x\";NSP:INS 1,1,1,1,0,0,0");
  // CLE empties the selected program and takes the memo with it, not just the steps.
  load.Execute("PROG:CLE");
  EXPECT_TRUE(load.Program(1, 4).steps.empty());
  EXPECT_EQ(load.Program(1, 4).memo, "");
}

TEST(VekloadPrograms, SetupToolProgramCommands) {
  VirtualLoad load(Model("6TA"));
  load.Execute("PROG:NAME 11");
  // Each setting goes out as a message of its own, so it starts from the root and has to spell out
  // PROG again. The selection made by NAME 11 must last over all of them. The end address is
  // written here as FSP:STEP:END, a longer spelling of the FSP:END used above.
  for (const char* c : {"PROG:MEMO \"fast\"", "PROG:MODE FCC", "PROG:VRAN HIGH", "PROG:CRAN LOW", "PROG:LINP 1",
                        "PROG:LVAL 0.5000", "PROG:LOOP 7", "PROG:FSP:TIME 0.0010", "PROG:FSP:STEP:END 16"})
    load.Execute(c);
  // WAVE writes eight values from the given step on, here steps 9 to 16, so the last value, 8.0,
  // is found at index 15.
  load.Execute("PROG:FSP:EDIT:WAVE 9,1.0000,2.0000,3.0000,4.0000,5.0000,6.0000,7.0000,8.0000");
  // Step 10 is index 9; its neighbour at index 8 must keep its trigger off.
  load.Execute("PROG:FSP:EDIT 10,2.0000,1");
  ASSERT_TRUE(load.Errors().empty()) << load.Errors().front().first;
  const ProgramState p = load.Program(1, 11);
  EXPECT_EQ(p.end_address, 16);
  EXPECT_EQ(p.memo, "fast");
  ASSERT_EQ(p.steps.size(), 16u);
  EXPECT_EQ(p.steps[15].value, 8.0);
  EXPECT_TRUE(p.steps[9].trigger);
  EXPECT_FALSE(p.steps[8].trigger);
}

TEST(VekloadMemories, SaveRecallAndPresets) {
  VirtualLoad load(Model("6TA"));
  load.Execute("CURR 4;:FUNC CR;:COND 0.5;:INP 1");
  // 99 is the highest memory address; the *SAV 100 at the end is refused with -222.
  load.Execute("*SAV 99");
  load.Execute("CURR 1;:FUNC CC;:INP 0");
  load.Execute("*RCL 99");
  const ChannelSettings s = load.Channel(1);
  EXPECT_EQ(s.current, 4.0);
  EXPECT_EQ(s.function, "CR");
  EXPECT_FALSE(s.input);  // a recall leaves the input as it is

  // A preset is kept per range. MEMB is index 1, and with the MED range selected the 2 A go to its
  // kMedium entry. Recalling it must replace the 3 A set in between.
  load.Execute("CURR:RANG MED;:CURR 2;:PRES:STOR MEMB");
  load.Execute("CURR 3;:PRES:REC MEMB");
  EXPECT_EQ(load.Channel(1).current, 2.0);
  EXPECT_EQ(load.Channel(1).presets[1].current[kMedium], 2.0);
  load.Execute("*SAV 100;:PRES:REC MEMD");
  // MEMD is not one of the preset names, hence the illegal value -224.
  EXPECT_EQ(Codes(load), (std::vector<int>{-222, -224}));
}

// The single error belongs to *RCL 4: address 3 is accepted, so the four memories are 0 to 3.
TEST(VekloadMemories, FrameHasFourMemories) {
  VirtualLoad load(Model("VEK-Y"));
  load.Execute("*SAV 3;*RCL 4");
  EXPECT_EQ(Codes(load), std::vector<int>{-222});
}

// The setup-memory tool's store-memory group, written as it formats it and
// read back in the forms it parses.
TEST(VekloadMemories, StoreMemoryGroupRoundTrip) {
  VirtualLoad load(Model("6TA"));
  const std::vector<std::string> write = {
      "BACK:SMEM:NSEL 7\n",
      "BACK:SMEM:CURR 0.1000,0.2000,0.3000,1.1000,1.2000,1.3000,2.1000,2.2000,2.3000,5.0000,MED\n",
      "BACK:SMEM:POW 1.0000,2.0000,3.0000,4.0000,5.0000,6.0000,7.0000,8.0000,9.0000,10.0000\n",
      "BACK:SMEM:VOLT 0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,12.5000,LOW\n",
      "BACK:SMEM:RES 0.0123,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.5000\n",
      "BACK:SMEM:FUNC CRCV,0.0500,1,3\n",
      "BACK:SMEM:PROT 10.0000,LIM,100.0000,TRIP,1.5000\n",
      "BACK:SMEM:PULS 1000.0000,25.0000\n",
      "BACK:SMEM:SLEW 0.2500\n",
      "BACK:SMEM:ITIM 60.0000\n",
      "BACK:SMEM:MEMO \"say \"\"hi\"\"\"\n",
  };
  // Execute is given the message without its LF, which is cut off here.
  for (const auto& line : write) load.Execute(line.substr(0, line.size() - 1));
  ASSERT_TRUE(load.Errors().empty()) << load.Errors().front().first;

  const StoreMemory m = load.Memory(1, 7);
  // Inside a quoted string a doubled quote stands for one. The memo is stored with single quotes,
  // and the query has to double them again.
  EXPECT_EQ(m.memo, "say \"hi\"");
  // The current record holds three presets of three values, low to high, then the setting and its
  // range. The 1.3 is sixth, so it belongs to the second preset, high range; the 5.0 in tenth
  // place is the setting itself.
  EXPECT_EQ(m.settings.current, 5.0);
  EXPECT_EQ(m.settings.current_range, "MED");
  EXPECT_EQ(m.settings.presets[1].current[kHigh], 1.3);
  // The first value of the RES record is preset A in the low range, held as a conductance.
  EXPECT_EQ(m.settings.presets[0].conductance[kLow], 0.0123);
  EXPECT_EQ(m.settings.function, "CRCV");
  EXPECT_TRUE(m.settings.count_time);
  EXPECT_EQ(m.settings.response, 3);
  EXPECT_EQ(m.settings.current_protection_action, "LIM");

  EXPECT_EQ(load.Execute("BACK:SMEM:CURR?"),
            "0.1000,0.2000,0.3000,1.1000,1.2000,1.3000,2.1000,2.2000,2.3000,5.0000,MED");
  EXPECT_EQ(load.Execute("BACK:SMEM:POW?"), "1.0000,2.0000,3.0000,4.0000,5.0000,6.0000,7.0000,8.0000,9.0000,10.0000");
  EXPECT_EQ(load.Execute("BACK:SMEM:VOLT?"),
            "0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,12.5000,LOW");
  EXPECT_EQ(load.Execute("BACK:SMEM:FUNC?"), "CRCV,0.0500,1,3");
  EXPECT_EQ(load.Execute("BACK:SMEM:PROT?"), "10.0000,LIM,100.0000,TRIP,1.5000");
  EXPECT_EQ(load.Execute("BACK:SMEM:PULS?"), "1000.0000,25.0000");
  // ITIM? is resolved under BACK:SMEM, where the query before it left the path.
  EXPECT_EQ(load.Execute("BACK:SMEM:SLEW?;ITIM?"), "0.2500;60.0000");
  EXPECT_EQ(load.Execute("BACK:SMEM:MEMO?"), "\"say \"\"hi\"\"\"");

  // Another memory is untouched and reads as a default record.
  load.Execute("BACK:SMEM:NSEL 8");
  EXPECT_EQ(load.Execute("BACK:SMEM:CURR?"),
            "0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,HIGH");
  EXPECT_EQ(load.Execute("BACK:SMEM:PROT?"), "0.0000,TRIP,0.0000,TRIP,0.0000");
  EXPECT_EQ(load.Execute("BACK:SMEM:MEMO?"), "\"\"");
}

// The refusals differ: 100 is out of range (-222), three values where eleven are expected miss
// parameters (-109), and XX is an illegal function name (-224). Memory 0 must still read CC, so a
// refused record may not be stored in part.
TEST(VekloadMemories, StoreMemoryGroupRefusesBadRecords) {
  VirtualLoad load(Model("6TA"));
  load.Execute("BACK:SMEM:NSEL 100");
  load.Execute("BACK:SMEM:CURR 1,2,3");
  load.Execute("BACK:SMEM:FUNC XX,0,0,0");
  EXPECT_EQ(Codes(load), (std::vector<int>{-222, -109, -224}));
  EXPECT_EQ(load.Memory(1, 0).settings.function, "CC");
}

// The setup tool's limit query walks ranges and MIN/MAX queries.
TEST(VekloadMemories, SetupToolLimitQueries) {
  VirtualLoad load(Model("6TA"));
  load.Execute("CURR:RANG LOW");
  EXPECT_EQ(load.Execute("CURR:RANG?"), "LOW");
  EXPECT_EQ(load.Execute("VOLT:RANG?"), "HIGH");
  // The low range is a hundredth of the high one: 138.6 A becomes 1.386 A.
  EXPECT_EQ(load.Execute("CURR? MAX"), "1.38600");
  // The power limit follows the current range too, from 693 W down to 6.93 W, while the voltage
  // range stays HIGH with 150 V x 1.05 = 157.5 V.
  EXPECT_EQ(load.Execute("POW? MAX"), "6.93000");
  EXPECT_EQ(load.Execute("COND? MIN"), "0.00000");
  EXPECT_EQ(load.Execute("VOLT? MAX"), "157.50000");
  EXPECT_TRUE(load.Errors().empty());
}

}  // namespace
}  // namespace vek::vekload
