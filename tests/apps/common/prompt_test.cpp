/*
 * Checks the recorder that stands in for user prompts: while recorders exist, Prompt() reaches the
 * innermost, and its destruction brings back the one before.
 */
#include "appcommon/Prompt.h"

#include <gtest/gtest.h>

namespace vek::app {
namespace {

TEST(PromptService, RecordingPromptAnswersFromItsQueueThenWithTheFirstButton) {
  CRecordingPrompt prompt;
  prompt.Answer(EPromptResult::Cancel);
  EXPECT_EQ(Prompt().Message(u"Save changes?", EPromptButtons::YesNoCancel, EPromptIcon::Question),
            EPromptResult::Cancel);
  // The queue held one answer, so this second call falls back to the first button of YesNoCancel,
  // Yes.
  EXPECT_EQ(Prompt().Message(u"again", EPromptButtons::YesNoCancel, EPromptIcon::Question), EPromptResult::Yes);
  Prompt().Beep();
  ASSERT_EQ(prompt.Shown().size(), 2u);
  EXPECT_EQ(prompt.Shown()[0].Text, u"Save changes?");
  EXPECT_EQ(prompt.Beeps(), 1);
}

TEST(PromptService, NestedRecordersRestoreTheOuterOne) {
  CRecordingPrompt outer;
  {
    CRecordingPrompt inner;
    Prompt().Beep();
    EXPECT_EQ(inner.Beeps(), 1);
  }
  Prompt().Beep();
  EXPECT_EQ(outer.Beeps(), 1);
}

}  // namespace
}  // namespace vek::app
