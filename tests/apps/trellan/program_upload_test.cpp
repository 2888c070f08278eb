// The upload against a virtual load: the driver calls in order, the commands
// the instrument receives, progress, abort and driver failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "support/InstrumentSession.h"
#include "testsupport/refusing_port.h"
#include "trellan/ProgramUpload.h"
#include "trellan/TransferTexts.h"
#include "trellan/XmlDocData.h"

namespace {

using namespace vek::trellan;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Hours, minutes and seconds stay separate here, and the upload joins them: 0, 1 and 0.25 go out
// as 60.25 seconds. The four flags are plain ints that the compiler cannot tell apart, so keep to
// the order ramp, input, trigger, pause.
STEPDATA Step(float value, std::uint16_t h, std::uint16_t m, float s, int ramp, int input, int trig, int pause) {
  STEPDATA step;
  step.Value = value;
  step.Hours = h;
  step.Minutes = m;
  step.Seconds = s;
  step.Ramp = ramp;
  step.Input = input;
  step.Trig = trig;
  step.Pause = pause;
  return step;
}

// Clears the list first, so the program ends up with exactly the given steps. The list gets heap
// copies, and the caller's vector may go away afterwards.
void SetSteps(CProgram& program, const std::vector<STEPDATA>& steps) {
  program.Steps.RemoveAll();
  for (const STEPDATA& step : steps) program.Steps.Add(std::make_unique<STEPDATA>(step));
}

// Leaves Resource unset; WithResource fills it in, or the test does so itself when it needs
// another address. With all set, most callers here pass 0 as the program number.
UPLOADREQUEST Req(const char16_t* channel, int program, bool all = false, bool programPart = true,
                  bool stepPart = true) {
  UPLOADREQUEST request;
  request.Channel = channel;
  request.Program = program;
  request.AllPrograms = all;
  request.ProgramPart = programPart;
  request.StepPart = stepPart;
  return request;
}

// What the page's callbacks would have shown.
struct Progress {
  std::vector<std::string> events;
  // The callbacks capture this, so the Progress object must stay alive and in place until the
  // upload has returned.
  CUploadProgress callbacks() {
    CUploadProgress p;
    p.Program = [this](int n) { events.push_back("program " + std::to_string(n)); };
    p.Range = [this](int n) { events.push_back("range " + std::to_string(n)); };
    p.Step = [this](int n) { events.push_back("step " + std::to_string(n)); };
    return p;
  }
};

// The calls of one step as the upload makes them.
std::vector<std::string> StepCalls(int number, const std::string& value, const std::string& time, int ramp, int input,
                                   int trig, int pause) {
  // A set flag reaches the driver as -1, which is COM's VARIANT_TRUE, and a cleared one as 0.
  auto flag = [](int f) { return std::string(f ? "-1" : "0"); };
  // The steps collection is fetched again for every step, and the step count is read after every
  // send, as in a loop that tests its bound before each pass. Taking either out of that loop in
  // the upload would change the recorded sequence and fail the tests that compare it in full.
  return {"Program.get_Steps",
          "Steps.get_Item(" + std::to_string(number) + ")",
          "Step.put_Value(" + value + ")",
          "Step.put_Time(" + time + ")",
          "Step.put_Ramp(" + flag(ramp) + ")",
          "Step.put_Enabled(" + flag(input) + ")",
          "Step.put_Trigger(" + flag(trig) + ")",
          "Step.put_Pause(" + flag(pause) + ")",
          "Step.Send",
          "Program.get_StepCount"};
}

// Holds the document and the abort flag that the tests hand to the upload. A test fills programs
// in doc_, calls Upload, and then compares the recorded driver calls with what the load received.
class ProgramUploadTest : public vek::test::InstrumentSession {
 protected:
  // The base class is set up first. After the reset the normal programs hold no steps, while the
  // fast program 11 already has its 1024, so a test adds steps to the former and sets an end
  // address for the latter.
  void SetUp() override {
    InstrumentSession::SetUp();
    doc_.ResetPrograms();
  }

  // Dereferences the result unchecked, so the number must be one the document has; the tests stay
  // within 1 to 11.
  CProgram& Program(int number) { return *doc_.GetProgram(number); }

  // Program 2 as the tests send it: three steps, every header field set.
  void FillProgram2() {
    CProgram& p = Program(2);
    // Given in lower case, the mode must still go out as put_Mode(2) and reach the load as NCR.
    p.Mode = u"ncr";
    // The two ranges differ, so that a mix-up would show: 2 arrives as CRAN HIGH and 0 as VRAN
    // LOW.
    p.Crange = 2;
    p.Vrange = 0;
    p.LastInput = 1;
    p.LastValue = 1.5f;
    p.Loop = 3;
    p.Chain = 0;
    // The driver is given the time slice of a normal program too, as put_Time(0.5), but the header
    // the load receives does not carry it; a fast program's header does, after FSP:TIME.
    p.TimeSlice = 0.5f;
    p.Memo = u"first";
    SetSteps(p, {Step(0.25f, 0, 0, 0.5f, 0, 1, 1, 0), Step(0.5f, 0, 1, 0.25f, 1, 0, 0, 1),
                 Step(2.5f, 1, 0, 0.0f, 0, 1, 0, 0)});
  }

  // Works on a copy, so the caller's request stays unchanged, and replaces any resource it already
  // had. A test that needs a different address must call Run itself.
  UPLOADREQUEST WithResource(UPLOADREQUEST request) {
    request.Resource = Resource();
    return request;
  }
  // Makes a new CProgramUpload on each call, so the programs are taken as the document holds them
  // at that moment. abort_ is handed over as it stands.
  UPLOADRESULT Upload(const UPLOADREQUEST& request, const CUploadProgress& progress = {}) {
    CProgramUpload upload(doc_.Programs(), Recording());
    return upload.Run(WithResource(request), progress, abort_);
  }

  std::string InitializeCall() {
    return "Root.Initialize(\"" + instrument_->Resource() + "\", -1, 0, \"\")";
  }

  CXmlDocData doc_;
  // The upload reads it while it runs, so a progress callback can set it part way through.
  // GoogleTest builds a new fixture for each test, which brings it back to false.
  std::atomic<bool> abort_{false};
};

// Looks at one upload from three sides: the calls made on the driver, the commands that reach the
// load and the progress events. A change that alters only one of them still fails here.
TEST_F(ProgramUploadTest, OneNormalProgramInOrder) {
  StartLoad("6TA");
  FillProgram2();
  Progress progress;
  const UPLOADRESULT result = Upload(Req(u"CH1", 2), progress.callbacks());
  EXPECT_EQ(result.End, EUploadEnd::kCompleted) << vek::com::Utf16ToUtf8(result.Error);
  EXPECT_THAT(result.Sent, ElementsAre(2));

  // The header properties are all set before Send2, and the steps are touched only after it. The
  // texts and flags of the document appear here in the driver's form, such as mode 2 for "ncr" and
  // -1 for a set last input.
  std::vector<std::string> expected = {InitializeCall(),
                                       "Root.get_ModelType",
                                       "Root.get_Inputs",
                                       "Inputs.get_Item(\"CH1\")",
                                       "Input.get_Programs",
                                       "Programs.get_Item(2)",
                                       "Program.put_Mode(2)",
                                       "Program.put_CurrentRange(2)",
                                       "Program.put_VoltageRange(0)",
                                       "Program.put_LastInputEnabled(-1)",
                                       "Program.put_LastInputValue(1.5)",
                                       "Program.put_Loop(3)",
                                       "Program.put_ChainTo(0)",
                                       "Program.put_StepCount(3)",
                                       "Program.put_Time(0.5)",
                                       "Program.put_Memo(\"first\")",
                                       "Program.Send2",
                                       "Program.get_StepCount"};
  // Step times are expected in seconds: 1 minute and 0.25 seconds give 60.25, and 1 hour gives
  // 3600.
  for (const auto& calls : {StepCalls(1, "0.25", "0.5", 0, 1, 1, 0), StepCalls(2, "0.5", "60.25", 1, 0, 0, 1),
                            StepCalls(3, "2.5", "3600", 0, 1, 0, 0)})
    expected.insert(expected.end(), calls.begin(), calls.end());
  expected.push_back("Root.Close");
  EXPECT_THAT(calls_.Calls(), ElementsAreArray(expected));

  const std::string header = "PROG:NAME 2;MODE NCR;CRAN HIGH;VRAN LOW;LOOP 3;LINP 1;LVAL 1.500000;CHA 0;NSP:DEL:ALL";
  // The flags of an INS command come in the order input, ramp, trigger, pause, while Step() takes
  // ramp first. Step 2 has ramp 1, input 0, trigger 0 and pause 1, and so ends in 0,1,0,1.
  EXPECT_THAT(CommandsFrom(header, 5),
              ElementsAre(header, ":PROG:MEMO \"first\"", "PROG:NSP:INS 1,0.2500,0.5000,1,0,1,0",
                          "PROG:NSP:INS 2,0.5000,60.2500,0,1,0,1", "PROG:NSP:INS 3,2.5000,3600.0000,1,0,0,0"));
  EXPECT_THAT(progress.events, ElementsAre("program 2", "range 3", "step 1", "step 2", "step 3"));
  EXPECT_EQ(Load().Program(1, 2).steps.size(), 3u);
  EXPECT_TRUE(Load().Errors().empty());
  EXPECT_EQ(UploadStatusText(result), u"Transfer has completed.");
}

TEST_F(ProgramUploadTest, FastProgramSendsItsEndAddressAndNoMoreThanItHolds) {
  struct Case {
    const char* name;
    int heldSteps;  // 0: the document's 1024
    std::uint16_t endAddress;
    // The smaller of the end address and the steps held: 3 of 1024 in the first row, 2 of 2 in the
    // second although its end address is 6.
    int sent;
  };
  const Case cases[] = {
      {"end address inside the steps", 0, 3, 3},
      {"end address beyond the steps held", 2, 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartLoad("6TK");
    calls_.Clear();
    CProgram& fast = Program(11);
    fast.Mode = u"FCR";
    fast.TimeSlice = 0.25f;
    fast.EndAdrs = c.endAddress;
    // The document is not reset between the rows. The second one empties the list itself; a row
    // that relies on the 1024 steps must come before it, or GetAt would find only the two left
    // here.
    if (c.heldSteps) fast.Steps.RemoveAll();
    for (int i = 0; i < (c.heldSteps ? c.heldSteps : 3); ++i) {
      // Gives 1.25, 2.5 and 3.75, which a float holds exactly, so the expected texts need no
      // rounding. The trigger alternates 0, 1, 0.
      const STEPDATA step = Step(1.25f * static_cast<float>(i + 1), 0, 0, 0.0f, 0, 1, i % 2, 0);
      // With a held count the list is built up step by step; otherwise the first three existing
      // steps are overwritten in place and the rest stay as they are.
      if (c.heldSteps)
        fast.Steps.Add(std::make_unique<STEPDATA>(step));
      else
        *fast.Steps.GetAt(i) = step;
    }
    const UPLOADRESULT result = Upload(Req(u"CH1", 11));
    EXPECT_EQ(result.End, EUploadEnd::kCompleted) << vek::com::Utf16ToUtf8(result.Error);

    // Only the mode, the time slice and the end address were set, so the ranges of 2, the loop of
    // 1 and the cleared last input are what the reset left. The step count is the number really
    // sent and not the end address.
    std::vector<std::string> expectedCalls = {InitializeCall(),
                                              "Root.get_ModelType",
                                              "Root.get_Inputs",
                                              "Inputs.get_Item(\"CH1\")",
                                              "Input.get_Programs",
                                              "Programs.get_Item(11)",
                                              "Program.put_Mode(2)",
                                              "Program.put_CurrentRange(2)",
                                              "Program.put_VoltageRange(2)",
                                              "Program.put_LastInputEnabled(0)",
                                              "Program.put_LastInputValue(0)",
                                              "Program.put_Loop(1)",
                                              "Program.put_ChainTo(0)",
                                              "Program.put_StepCount(" + std::to_string(c.sent) + ")",
                                              "Program.put_Time(0.25)",
                                              "Program.put_Memo(\"\")",
                                              "Program.Send2",
                                              "Program.get_StepCount"};
    const char* values[] = {"1.25", "2.5", "3.75"};
    for (int s = 1; s <= c.sent; ++s) {
      const auto step = StepCalls(s, values[s - 1], "0", 0, 1, (s - 1) % 2, 0);
      expectedCalls.insert(expectedCalls.end(), step.begin(), step.end());
    }
    expectedCalls.push_back("Root.Close");
    EXPECT_THAT(calls_.Calls(), ElementsAreArray(expectedCalls));

    // END carries the number of steps sent as well: an end address of 6 with two steps held goes
    // out as END 2, so the load is not told of steps it never gets.
    const std::string header = "PROG:NAME 11;MODE FCR;CRAN HIGH;VRAN HIGH;LOOP 1;LINP 0;LVAL 0.000000;"
                               ":PROG:FSP:TIME 0.250000;END " + std::to_string(c.sent);
    // An EDIT command holds the step's number, value and trigger. Time, ramp, input and pause are
    // set on the driver for a fast program too, but do not show up in the command.
    std::vector<std::string> expected = {header, ":PROG:MEMO \"\"", "PROG:FSP:EDIT 1,1.2500,0",
                                         "PROG:FSP:EDIT 2,2.5000,1", "PROG:FSP:EDIT 3,3.7500,0"};
    // The list is written for three steps and cut to the row: the header, the memo and the steps
    // sent, which makes four entries in the second row.
    expected.resize(2 + static_cast<std::size_t>(c.sent));
    EXPECT_THAT(CommandsFrom(header, expected.size()), ElementsAreArray(expected));
    EXPECT_EQ(Load().Program(1, 11).end_address, c.sent);
    EXPECT_TRUE(Load().Errors().empty());
  }
}

TEST_F(ProgramUploadTest, AllProgramsSendsWhatTheModelOffersAndSaysWhatItSkipped) {
  struct Case {
    const char* model;
    const char16_t* channel;
    std::vector<int> sent;
    std::vector<int> notOffered;
    std::vector<int> empty;
  };
  // Each program from 1 to 11 stands in exactly one of the three lists. Not offered takes
  // precedence over empty: on the 8T, programs 8 and 10 have no steps, yet they are listed with 9
  // as not offered.
  const Case cases[] = {
      {"6TA", u"CH1", {1, 3, 9, 11}, {}, {2, 4, 5, 6, 7, 8, 10}},
      {"8T", u"CH0", {1, 3, 11}, {8, 9, 10}, {2, 4, 5, 6, 7}},
      {"VEK-Y", u"CH3", {11}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    StartLoad(c.model);
    calls_.Clear();
    // The rows share one document, so each starts again from the reset state.
    doc_.ResetPrograms();
    SetSteps(Program(1), {Step(1.0f, 0, 0, 1.0f, 0, 1, 0, 0)});
    SetSteps(Program(3), {Step(2.0f, 0, 0, 2.0f, 0, 1, 0, 0), Step(3.0f, 0, 0, 3.0f, 0, 1, 0, 0)});
    SetSteps(Program(9), {Step(4.0f, 0, 0, 4.0f, 0, 1, 0, 0)});
    // The steps of program 11 exist since the reset, so its end address alone decides that two of
    // them are sent.
    Program(11).EndAdrs = 2;
    Program(11).TimeSlice = 0.5f;
    Progress progress;
    const UPLOADRESULT result = Upload(Req(c.channel, 0, true), progress.callbacks());
    EXPECT_EQ(result.End, EUploadEnd::kCompleted) << vek::com::Utf16ToUtf8(result.Error);
    EXPECT_EQ(result.Sent, c.sent);
    EXPECT_EQ(result.NotOffered, c.notOffered);
    EXPECT_EQ(result.Empty, c.empty);

    // Programs looked up and sent in ascending order, each with its steps.
    std::vector<std::string> lookups;
    std::vector<std::string> expectedLookups;
    std::vector<std::string> expectedEvents;
    // Thins the record to the session calls, the program lookups and the sends, so the order
    // across programs can be compared without listing every property that is set.
    for (const std::string& call : calls_.Calls())
      if (call.starts_with("Programs.get_Item") || call == "Program.Send2" || call == "Step.Send" ||
          call.starts_with("Root."))
        lookups.push_back(call);
    expectedLookups = {InitializeCall(), "Root.get_ModelType", "Root.get_Inputs"};
    for (int n : c.sent) {
      expectedLookups.push_back("Programs.get_Item(" + std::to_string(n) + ")");
      expectedLookups.push_back("Program.Send2");
      // For program 11 GetCount() would give all the steps it holds, so the end address set above
      // is used instead.
      const int steps = n == 11 ? 2 : Program(n).Steps.GetCount();
      expectedEvents.push_back("program " + std::to_string(n));
      expectedEvents.push_back("range " + std::to_string(steps));
      for (int s = 1; s <= steps; ++s) {
        expectedLookups.push_back("Step.Send");
        expectedEvents.push_back("step " + std::to_string(s));
      }
    }
    expectedLookups.push_back("Root.Close");
    EXPECT_THAT(lookups, ElementsAreArray(expectedLookups));
    EXPECT_THAT(progress.events, ElementsAreArray(expectedEvents));

    const std::u16string message = UploadMessageText(result);
    // The completion sentence is 23 characters long; notes on skipped programs may only follow it.
    EXPECT_EQ(message.substr(0, 23), u"Transfer has completed.");
    EXPECT_EQ(message.find(u"no steps") != std::u16string::npos, !c.empty.empty());
    // Looks for the note up to the first number of its list, which is 1 for the VEK-Y and 8 for
    // the 8T. The full lists were already compared above, so here it is enough that the note
    // appears exactly when something was not offered.
    EXPECT_EQ(message.find(u"not offered by the instrument: 1") != std::u16string::npos ||
                  message.find(u"not offered by the instrument: 8") != std::u16string::npos,
              !c.notOffered.empty());
  }
}

TEST_F(ProgramUploadTest, AllProgramsCommandsOnA6TA) {
  StartLoad("6TA");
  SetSteps(Program(1), {Step(1.0f, 0, 0, 1.0f, 0, 1, 0, 0)});
  SetSteps(Program(3), {Step(2.0f, 0, 0, 2.0f, 1, 1, 0, 0), Step(3.0f, 0, 0, 3.0f, 0, 0, 1, 1)});
  Program(3).Memo = u"three";
  // Its steps keep the values of the reset, which is why both EDIT commands below carry 0.0000 and
  // trigger 0.
  Program(11).EndAdrs = 2;
  Program(11).TimeSlice = 0.5f;
  const UPLOADRESULT result = Upload(Req(u"CH1", 0, true));
  ASSERT_EQ(result.End, EUploadEnd::kCompleted) << vek::com::Utf16ToUtf8(result.Error);
  const std::string first = "PROG:NAME 1;MODE NCC;CRAN HIGH;VRAN HIGH;LOOP 1;LINP 0;LVAL 0.000000;CHA 0;NSP:DEL:ALL";
  // Eleven commands in a row: three for program 1, four for program 3 and four for program 11.
  // Each program's header comes directly after the last step of the one before.
  EXPECT_THAT(CommandsFrom(first, 11),
              ElementsAre(first, ":PROG:MEMO \"\"", "PROG:NSP:INS 1,1.0000,1.0000,1,0,0,0",
                          "PROG:NAME 3;MODE NCC;CRAN HIGH;VRAN HIGH;LOOP 1;LINP 0;LVAL 0.000000;CHA 0;NSP:DEL:ALL",
                          ":PROG:MEMO \"three\"", "PROG:NSP:INS 1,2.0000,2.0000,1,1,0,0",
                          "PROG:NSP:INS 2,3.0000,3.0000,0,0,1,1",
                          "PROG:NAME 11;MODE FCC;CRAN HIGH;VRAN HIGH;LOOP 1;LINP 0;LVAL 0.000000;"
                          ":PROG:FSP:TIME 0.500000;END 2",
                          ":PROG:MEMO \"\"", "PROG:FSP:EDIT 1,0.0000,0", "PROG:FSP:EDIT 2,0.0000,0"));
  EXPECT_TRUE(Load().Errors().empty());
}

// Every step time reaches the load exactly to the millisecond: the longest
// and shortest times the step sheet takes, the times a single-precision sum
// lost most at, and a millisecond either side of each power of two seconds
// up to the longest time.
TEST_F(ProgramUploadTest, StepTimesReachTheLoadToTheMillisecond) {
  StartLoad("6TA");
  // 3599999999 ms is 999 h 59 min 59.999 s, and 2160000100 ms is 600 h and 0.1 s. Both are above
  // the largest signed 32-bit number, 2147483647, so the times must stay 64-bit.
  std::vector<std::int64_t> times = {1, 59999, 60000, 3599999, 3600000, 2160000100, 18000001, 3723456, 3599999999};
  // k = 0 gives 999 and 1001 ms. The last power, 1000 << 21, is 2097152000 ms; the next would be
  // 4194304000, beyond the longest time.
  for (int k = 0; k <= 21; ++k)
    for (std::int64_t ms : {(std::int64_t{1000} << k) - 1, (std::int64_t{1000} << k) + 1}) times.push_back(ms);
  std::vector<STEPDATA> steps;
  std::vector<std::string> expected;
  for (std::int64_t ms : times) {
    // Splits the time with integers, so only the seconds become a float. They stay below 60, where
    // neighbouring floats lie less than four millionths apart, far finer than a millisecond. For
    // example, 3723456 ms becomes 1 h, 2 min and 3.456 s.
    const auto minutes = ms / 60000;
    steps.push_back(Step(1.0f, static_cast<std::uint16_t>(minutes / 60), static_cast<std::uint16_t>(minutes % 60),
                         static_cast<float>(ms % 60000) / 1000.0f, 0, 1, 0, 0));
    // The remainder has one to three digits and is padded to three, so 1 ms gives "001". With the
    // "0" added below, the load's four decimals read 0.0010.
    std::string fraction = std::to_string(ms % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    // The size is read before the new entry is added, so the step numbers start at 1.
    expected.push_back("PROG:NSP:INS " + std::to_string(expected.size() + 1) + ",1.0000," + std::to_string(ms / 1000) +
                       "." + fraction + "0,1,0,0,0");
  }
  SetSteps(Program(1), steps);
  const UPLOADRESULT result = Upload(Req(u"CH1", 1));
  ASSERT_EQ(result.End, EUploadEnd::kCompleted) << vek::com::Utf16ToUtf8(result.Error);
  const std::string header = "PROG:NAME 1;MODE NCC;CRAN HIGH;VRAN HIGH;LOOP 1;LINP 0;LVAL 0.000000;CHA 0;NSP:DEL:ALL";
  std::vector<std::string> received = CommandsFrom(header, expected.size() + 2);
  // Two more than the steps, for the header and the memo. It has to be an ASSERT because begin() +
  // 2 would be undefined on a shorter list.
  ASSERT_EQ(received.size(), expected.size() + 2);
  EXPECT_THAT(std::vector<std::string>(received.begin() + 2, received.end()), ElementsAreArray(expected));
  EXPECT_TRUE(Load().Errors().empty());
}

TEST_F(ProgramUploadTest, ProgramPartAndStepPart) {
  struct Case {
    const char* name;
    bool programPart;
    bool stepPart;
    EUploadEnd end;
    std::vector<std::string> commands;  // after the identification
    bool session;                       // a driver session was opened
  };
  const std::string header = "PROG:NAME 2;MODE NCR;CRAN HIGH;VRAN LOW;LOOP 3;LINP 1;LVAL 1.500000;CHA 0;NSP:DEL:ALL";
  const std::vector<std::string> steps = {"PROG:NSP:INS 1,0.2500,0.5000,1,0,1,0", "PROG:NSP:INS 2,0.5000,60.2500,0,1,0,1",
                                          "PROG:NSP:INS 3,2.5000,3600.0000,1,0,0,0"};
  // With the step part alone Program.Send2 is not called, so the expected commands begin with the
  // first INS and not with a header.
  const Case cases[] = {
      {"both parts",
       true,
       true,
       EUploadEnd::kCompleted,
       {header, ":PROG:MEMO \"first\"", steps[0], steps[1], steps[2]},
       true},
      {"program part only", true, false, EUploadEnd::kCompleted, {header, ":PROG:MEMO \"first\""}, true},
      {"step part only", false, true, EUploadEnd::kCompleted, steps, true},
      {"neither part", false, false, EUploadEnd::kNothingChosen, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A load is started for each row. The last row depends on it, since its transcript must be
    // empty although the rows before it sent commands.
    StartLoad("6TA");
    calls_.Clear();
    FillProgram2();
    const UPLOADRESULT result = Upload(Req(u"CH1", 2, false, c.programPart, c.stepPart));
    EXPECT_EQ(result.End, c.end);
    const auto calls = calls_.Calls();
    // With neither part chosen the upload returns before it opens a driver session. The row must
    // leave the loop here, because back() and front() below are undefined on its empty lists.
    if (!c.session) {
      EXPECT_THAT(calls, IsEmpty());
      EXPECT_THAT(instrument_->Transcript(), IsEmpty());
      continue;
    }
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Program.Send2"), c.programPart ? 1 : 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Step.Send"), c.stepPart ? 3 : 0);
    EXPECT_EQ(calls.back(), "Root.Close");
    EXPECT_THAT(CommandsFrom(c.commands.front(), c.commands.size()), ElementsAreArray(c.commands));
  }
}

TEST_F(ProgramUploadTest, AbortStopsAfterTheCurrentStep) {
  StartLoad("6TA");
  SetSteps(Program(1), {Step(1.0f, 0, 0, 1.0f, 0, 1, 0, 0), Step(2.0f, 0, 0, 1.0f, 0, 1, 0, 0),
                        Step(3.0f, 0, 0, 1.0f, 0, 1, 0, 0), Step(4.0f, 0, 0, 1.0f, 0, 1, 0, 0)});
  SetSteps(Program(2), {Step(5.0f, 0, 0, 1.0f, 0, 1, 0, 0)});
  CUploadProgress progress;
  std::vector<int> seen;
  progress.Step = [&](int step) {
    seen.push_back(step);
    if (step == 2) abort_ = true;  // pressed while step 2 went out
  };
  const UPLOADRESULT result = Upload(Req(u"CH1", 0, true), progress);
  EXPECT_EQ(result.End, EUploadEnd::kAborted);
  // Program 1 went out only in part, and a program counts as sent only when it is complete.
  EXPECT_THAT(result.Sent, IsEmpty());
  // Step 2 is finished and reported, and step 3 is not begun: the flag takes effect between steps
  // and does not cut one short.
  EXPECT_THAT(seen, ElementsAre(1, 2));
  const auto calls = calls_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Step.Send"), 2);
  // Program 2 has a step to send, so its missing lookup shows that the abort ends the whole upload
  // and not just the current program.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Programs.get_Item(2)"), 0);
  // An aborted upload still closes its session, unlike one that fails in the driver.
  EXPECT_EQ(calls.back(), "Root.Close");
  const std::string header = "PROG:NAME 1;MODE NCC;CRAN HIGH;VRAN HIGH;LOOP 1;LINP 0;LVAL 0.000000;CHA 0;NSP:DEL:ALL";
  EXPECT_THAT(CommandsFrom(header, 4), ElementsAre(header, ":PROG:MEMO \"\"", "PROG:NSP:INS 1,1.0000,1.0000,1,0,0,0",
                                                   "PROG:NSP:INS 2,2.0000,1.0000,1,0,0,0"));
  EXPECT_EQ(UploadStatusText(result), u"Transfer has been aborted.");
  EXPECT_EQ(UploadMessageText(result).substr(0, 26), u"Transfer has been aborted.");
}

TEST_F(ProgramUploadTest, ADriverErrorEndsTheUploadWhereItOccurred) {
  struct Case {
    const char* name;
    const char16_t* mode3;    // program 3's mode text
    bool stopAfterStep2;      // the instrument goes away after program 1's second step
    std::vector<int> sent;
    const char* lastCall;
    const char16_t* errorText;  // from the driver's description
  };
  const Case cases[] = {
      {"unknown mode text", u"XYZ", false, {1}, "Program.put_Mode(-1)",
       u"IVI Error in the method \"put_Mode\" in the component \"QuelmorVek\".\nE_IVI_INVALID_VALUE: Invalid value (-1)"},
      {"instrument gone mid-program", u"NCC", true, {}, "Step.Send", u"E_VISA_CONN_LOST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartLoad("6TA");
    calls_.Clear();
    doc_.ResetPrograms();
    // Writes after the load went away may still be taken by the socket for a
    // moment; the failure comes at one of program 1's later steps.
    std::vector<STEPDATA> many;
    for (int i = 1; i <= 64; ++i) many.push_back(Step(static_cast<float>(i) / 8, 0, 0, 1.0f, 0, 1, 0, 0));
    SetSteps(Program(1), many);
    Program(11).EndAdrs = 0;
    SetSteps(Program(3), {Step(1.0f, 0, 0, 1.0f, 0, 1, 0, 0)});
    // The upload does not refuse an unknown mode text itself but passes it on as -1, and the
    // driver's error ends the run. Program 1 is complete by then, so it is the one in Sent; with
    // "NCC" the other row would pass this point.
    Program(3).Mode = c.mode3;
    CUploadProgress progress;
    progress.Step = [&](int step) {
      // Stopping the load from the step callback puts the loss in the middle of program 1, which
      // therefore must not appear in Sent.
      if (c.stopAfterStep2 && step == 2) Load().Stop();
    };
    const UPLOADRESULT result = Upload(Req(u"CH1", 0, true), progress);
    EXPECT_EQ(result.End, EUploadEnd::kFailed);
    EXPECT_EQ(result.Sent, c.sent);
    EXPECT_FALSE(result.Error.empty());
    const auto calls = calls_.Calls();
    ASSERT_FALSE(calls.empty());
    // The failing call is itself recorded, so it is the last entry.
    EXPECT_EQ(calls.back(), c.lastCall);  // no Close after a failure
    // The status text is the same as after an abort by the user. End and the message tell the two
    // apart: after a failure the message starts with the driver's error, after an abort with this
    // sentence.
    EXPECT_EQ(UploadStatusText(result), u"Transfer has been aborted.");
    EXPECT_EQ(UploadMessageText(result).substr(0, result.Error.size()), result.Error);
    EXPECT_NE(result.Error.find(c.errorText), std::u16string::npos) << vek::com::Utf16ToUtf8(result.Error);
  }
}

// An upload that cannot open the instrument says why in its message: the
// driver's text of the code, then the resource and the system's cause.
TEST_F(ProgramUploadTest, AFailedOpenShowsTheResourceAndItsCause) {
  vek::test::RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  FillProgram2();
  UPLOADREQUEST request = Req(u"CH1", 2, true);
  request.Resource = vek::com::Utf8ToUtf16(refusing.Resource());
  CProgramUpload upload(doc_.Programs(), Recording());
  // Run is called directly because Upload would replace the refusing address with the load's
  // resource, and this test starts no load.
  const UPLOADRESULT result = upload.Run(request, {}, abort_);
  EXPECT_EQ(result.End, EUploadEnd::kFailed);
  EXPECT_EQ(UploadStatusText(result), u"Transfer has been aborted.");
  const std::string message = vek::com::Utf16ToUtf8(UploadMessageText(result));
  EXPECT_NE(message.find("VISA Error in the method \"Initialize\" in the component \"QuelmorVek\".\n"
                         "E_VISA_RSRC_NFOUND: Specified expression does not match any devices.\nCannot open " +
                         refusing.Resource() + ": connection refused at 127.0.0.1:" + std::to_string(refusing.port())),
            std::string::npos)
      << message;
}

TEST_F(ProgramUploadTest, RefusedWithoutAChannelAndNothingToSendWithoutSteps) {
  StartLoad("6TA");
  FillProgram2();
  const UPLOADRESULT noChannel = Upload(Req(u"", 2));
  // A missing channel is found before the driver is touched, so no call is recorded. The calls
  // checked further down therefore belong to the second upload alone.
  EXPECT_EQ(noChannel.End, EUploadEnd::kNoChannel);
  EXPECT_THAT(calls_.Calls(), IsEmpty());
  EXPECT_EQ(UploadStatusText(noChannel), u"Choose the input channel to upload to.");

  // Program 4 has no steps. Unlike the missing channel, that ends the run only after the session
  // was opened, so Root.Close must still follow.
  const UPLOADRESULT empty = Upload(Req(u"CH1", 4));
  EXPECT_EQ(empty.End, EUploadEnd::kNothingToSend);
  EXPECT_THAT(empty.Empty, ElementsAre(4));
  const auto calls = calls_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Program.Send2"), 0);
  EXPECT_EQ(calls.back(), "Root.Close");
}

TEST_F(ProgramUploadTest, TheUploadSendsTheProgramsAsTheyWereWhenItWasMade) {
  StartLoad("6TA");
  FillProgram2();
  // The order matters: the upload is constructed before the reset and must take its own copy of
  // the programs. Working on the live document, it would find program 2 without steps and have
  // nothing to send.
  CProgramUpload upload(doc_.Programs(), Recording());
  doc_.ResetPrograms();  // the document changes while the upload waits
  const UPLOADRESULT result = upload.Run(WithResource(Req(u"CH1", 2)), {}, abort_);
  EXPECT_EQ(result.End, EUploadEnd::kCompleted);
  const std::string header = "PROG:NAME 2;MODE NCR;CRAN HIGH;VRAN LOW;LOOP 3;LINP 1;LVAL 1.500000;CHA 0;NSP:DEL:ALL";
  // The header, the memo and the three steps.
  EXPECT_EQ(CommandsFrom(header, 5).size(), 5u);
  EXPECT_EQ(Load().Program(1, 2).steps.size(), 3u);
}

TEST_F(ProgramUploadTest, ChannelListOfEachModel) {
  struct Case {
    const char* model;
    std::vector<std::u16string> names;
  };
  std::vector<std::u16string> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(u"CH" + vek::com::Utf8ToUtf16(std::to_string(i)));
  // The VEK-Y's channels have a gap and the 8TK's run from CH0 to CH15, so the names must come
  // from the instrument and cannot be counted up from a number of inputs.
  const Case cases[] = {{"6TA", {u"CH1"}}, {"VEK-Y", {u"CH1", u"CH3"}}, {"8TK", sixteen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    StartLoad(c.model);
    EXPECT_EQ(ListInputChannels(Resource()), c.names);
  }
  instrument_.reset();
  // An instrument that cannot be opened gives an empty list and no error text, so a caller has to
  // find the cause by other means, such as the instrument check.
  EXPECT_THAT(ListInputChannels(u"TCPIP0::127.0.0.1::1::SOCKET"), IsEmpty());
}

}  // namespace
