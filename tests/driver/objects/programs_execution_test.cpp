// Running, pausing, continuing and stopping programs, clearing them, and
// reading the execution state back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/channel_session.h"

namespace {
using namespace vek::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs and queries programs through a channel's program collection and compares the exact commands
// that reach the test load, and the values handed back, with what each model should give. Three of
// the tests walk a table and open a session only when the model changes, so rows of one model
// share a session and each row's commands are taken out before the next row runs. The query tests
// plant a reply just before asking, which lets a row choose every field the driver has to read.
constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0x80047010);
constexpr HRESULT kUnexpectedResponse = static_cast<HRESULT>(0x80047059);

class ProgramsExecutionTest : public ChannelTest {};

TEST_F(ProgramsExecutionTest, EachStateHasItsCommandInEachSet) {
  struct Case {
    const char* model;
    LONG program;
    QuelmorVekExecutionStateEnum state;
    std::vector<std::string> sent;  // empty: refused as a State
  };
  // Program 11 is written as 8 on the 8T, so running it gives "EXECUTE 1;RUN 8", while program 2
  // keeps its number. Pausing, continuing and stopping name no program on that model, and a
  // triggered run is refused there just as state 6 is on the 6T.
  const Case cases[] = {
      {"6T", 3, QuelmorVekExecutionStateRun, {"PROG:NAME 3;STAT RUN"}},
      {"6T", 3, QuelmorVekExecutionStatePause, {"PROG:NAME 3;STAT PAUS"}},
      {"6T", 3, QuelmorVekExecutionStateContinute, {"PROG:NAME 3;STAT CONT"}},
      {"6T", 11, QuelmorVekExecutionStateTriggeredRun, {"PROG:NAME 11;STAT TRUN"}},
      {"6T", 3, QuelmorVekExecutionStateStop, {"PROG:NAME 3;STAT STOP"}},
      {"6T", 3, static_cast<QuelmorVekExecutionStateEnum>(6), {}},
      {"VEK-Y", 11, QuelmorVekExecutionStateRun, {"INST:NSEL 1", "PROG:NAME 11;STAT RUN"}},
      // The older models select their channel once (left out below).
      {"8T", 11, QuelmorVekExecutionStateRun, {"EXECUTE 1;RUN 8"}},
      {"8T", 2, QuelmorVekExecutionStateRun, {"EXECUTE 1;RUN 2"}},
      {"8T", 2, QuelmorVekExecutionStatePause, {"PAUSE 1"}},
      {"8T", 2, QuelmorVekExecutionStateContinute, {"PAUSE 0"}},
      {"8T", 2, QuelmorVekExecutionStateStop, {"STOP"}},
      {"8T", 2, QuelmorVekExecutionStateTriggeredRun, {}},
  };
  std::string open;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.program) + " " + std::to_string(c.state));
    // The assignment inside the call remembers the model, so a new session starts only when a row
    // names another one. Rows of one model must stay together, or the session is opened more often
    // than the table suggests.
    if (open != c.model) Open(open = c.model);
    const HRESULT hr = Programs()->Execute(c.program, c.state);
    if (c.sent.empty()) {
      EXPECT_EQ(hr, kInvalidValue);
      // For state 6 the expected text is "6 as State param", the refused number followed by the
      // parameter's name.
      EXPECT_EQ(RefusedValue(LastErrorDescription()), std::to_string(c.state) + " as State param");
      EXPECT_THAT(Commands(), IsEmpty());
    } else {
      EXPECT_EQ(hr, S_OK) << LastErrorDescription();
      EXPECT_EQ(Commands(c.sent.size()), c.sent);
      // Matching text is not enough: the load must also have queued no error for the command.
      EXPECT_TRUE(Load().Errors().empty());
    }
  }
}

TEST_F(ProgramsExecutionTest, ProgramsTheModelLacksCannotRun) {
  struct Case {
    const char* model;
    LONG program;
  };
  // The 8T refuses 8 although its own program 11 goes out under that number, so a caller cannot
  // reach the fast program by its wire number. 0 and 12 lie just outside the range 1 to 11.
  for (const Case& c : {Case{"8T", 8}, Case{"8T", 10}, Case{"VEK-Y", 1}, Case{"6T", 0}, Case{"6T", 12}}) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.program));
    Open(c.model);
    EXPECT_EQ(Programs()->Execute(c.program, QuelmorVekExecutionStateRun), kInvalidValue);
    EXPECT_EQ(RefusedValue(LastErrorDescription()), std::to_string(c.program) + " as ProgNo param");
    EXPECT_THAT(Sent(), IsEmpty());
  }
}

TEST_F(ProgramsExecutionTest, RunningAProgramShowsInTheLoadAndItsState) {
  Open("6T");
  ASSERT_EQ(Programs()->Execute(4, QuelmorVekExecutionStateRun), S_OK);
  QuelmorVekExecutionStateEnum state{};
  LONG program = 0, step = 0, loop = 0;
  // Starts below zero so that the later check for at least 0 proves the query wrote it.
  double elapsed = -1;
  ASSERT_EQ(Programs()->QueryExecutionState(&state, &program, &step, &loop, &elapsed), S_OK);
  EXPECT_EQ(state, QuelmorVekExecutionStateRun);
  EXPECT_EQ(program, 4);
  EXPECT_GE(elapsed, 0);
  ASSERT_EQ(Programs()->Execute(4, QuelmorVekExecutionStatePause), S_OK);
  ASSERT_EQ(Programs()->QueryExecutionState(&state, &program, &step, &loop, &elapsed), S_OK);
  EXPECT_EQ(state, QuelmorVekExecutionStatePause);
  // Nothing was taken out earlier, so this covers the whole test: each call costs one command, in
  // call order.
  EXPECT_THAT(Sent(4), ElementsAre("PROG:NAME 4;STAT RUN", "PROG:EXEC?", "PROG:NAME 4;STAT PAUS", "PROG:EXEC?"));
}

TEST_F(ProgramsExecutionTest, TheStateReplyIsReadFieldByField) {
  struct Case {
    const char* model;
    const char* reply;
    // The caller's order, which differs from both reply layouts. The state is a plain LONG so that
    // a row can expect -1, the result for a state the driver does not know.
    LONG state, program, step, loop;
    double elapsed;  // -1: left as the caller gave it
  };
  // On the 6T the reply runs state, elapsed time, loop, step, program: "RUN,12.5,2,7,3" gives
  // program 3, step 7, loop 2. The VEK-Y gets the same text but reports program 11, whatever the
  // last field says. On the 8T state codes 1 and 2 come back as 2 and 1, and program 8 comes back
  // as 11.
  const Case cases[] = {
      {"6T", "RUN,12.5,2,7,3", 1, 3, 7, 2, 12.5},
      {"6T", "PAUS,0.25,1,4,9", 3, 9, 4, 1, 0.25},
      {"6T", "STOP,0.000,0,0,1", 2, 1, 0, 0, 0},
      {"6T", "IDLE,1.0,0,0,1", -1, 1, 0, 0, 1.0},
      {"VEK-Y", "RUN,12.5,2,7,3", 1, 11, 7, 2, 12.5},
      // state code, (unused), program, loop, step
      {"8T", "2,0,3,4,9", 1, 3, 9, 4, -1},
      {"8T", "1,0,8,0,0", 2, 11, 0, 0, -1},
      {"8T", "3,0,5,1,2", 3, 5, 2, 1, -1},
      {"8T", "7,0,5,1,2", -1, 5, 2, 1, -1},
  };
  std::string open;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.reply);
    if (open != c.model) Open(open = c.model);
    Load().ReplaceNextReply(std::string(c.reply) + "\n");
    QuelmorVekExecutionStateEnum state{};
    // No row expects -9, so a field the driver forgets to write cannot pass.
    LONG program = -9, step = -9, loop = -9;
    double elapsed = -1;
    ASSERT_EQ(Programs()->QueryExecutionState(&state, &program, &step, &loop, &elapsed), S_OK)
        << LastErrorDescription();
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(program, c.program);
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(loop, c.loop);
    EXPECT_EQ(elapsed, c.elapsed);
  }
}

TEST_F(ProgramsExecutionTest, AReplyThatCannotBeReadFailsAndHandsOutNothing) {
  struct Case {
    const char* model;
    const char* reply;
  };
  // The rows cover text without fields, too few fields, an empty line, a field that is not a
  // number, and the wrong separator. Each reply brings its own line end here.
  const Case cases[] = {
      {"6T", "garbage\n"}, {"6T", "RUN,1.5\n"}, {"6T", "\n"},          {"6T", "RUN,x,1,2,3\n"},
      {"8T", "2,0,3\n"},   {"8T", "RUN\n"},     {"8T", "2;0;3;4;9\n"},
  };
  std::string open;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.reply);
    if (open != c.model) Open(open = c.model);
    Load().ReplaceNextReply(c.reply);
    // The outputs start with recognisable values because a failed read must leave all five as they
    // were, even when the first fields were readable, as in "RUN,1.5".
    QuelmorVekExecutionStateEnum state = QuelmorVekExecutionStateContinute;
    LONG program = -9, step = -9, loop = -9;
    double elapsed = -1;
    EXPECT_EQ(Programs()->QueryExecutionState(&state, &program, &step, &loop, &elapsed), kUnexpectedResponse);
    EXPECT_EQ(state, QuelmorVekExecutionStateContinute);
    EXPECT_EQ(program, -9);
    EXPECT_EQ(step, -9);
    EXPECT_EQ(loop, -9);
    EXPECT_EQ(elapsed, -1);
    // The next call gets the session back in step and its own answer.
    EXPECT_EQ(Programs()->QueryExecutionState(&state, &program, &step, &loop, &elapsed), S_OK);
  }
  // In simulation nothing is asked and nothing handed out.
  OpenSimulated();
  LONG program = -9;
  EXPECT_EQ(Programs()->QueryExecutionState(nullptr, &program, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(program, -9);
}

TEST_F(ProgramsExecutionTest, ClearEmptiesEveryProgramWithoutSelectingAChannel) {
  for (const char* model : {"6T", "8T"}) {
    SCOPED_TRACE(model);
    Open(model, u"", model == std::string("8T") ? u"CH5" : u"");
    // One stored step on the load gives the clear something to remove; otherwise the empty list at
    // the end would prove nothing.
    auto program = Program(1);
    ASSERT_EQ(program->put_StepCount(1), S_OK);
    ASSERT_EQ(program->Send(), S_OK);
    ASSERT_EQ(Step(program.Get(), 1)->Send(), S_OK);
    // Takes the setup's commands out so that the next check sees the clear alone.
    Sent(model == std::string("8T") ? 6 : 2);
    ASSERT_EQ(Programs()->Clear(), S_OK);
    EXPECT_THAT(Sent(1), ElementsAre("PROG:CLE"));
    EXPECT_TRUE(Load().Program(model == std::string("8T") ? 5 : 1, 1).steps.empty());
  }
}

}  // namespace
