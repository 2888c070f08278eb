// The Transfer page on the offscreen platform against a virtual load: the
// channel list, the part check boxes, an upload with its progress and
// messages, Abort, the refusals while it runs, and the page going away.
// The load's header names a member "slots": it comes before any Qt header.
#include "support/InstrumentSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <memory>

#include "PageTransfer.h"
#include "appcommon/Prompt.h"
#include "appwidgets/QtText.h"
#include "testsupport/child.h"
#include "trellan/TrellanDoc.h"

namespace {

using vek::test::Child;

using namespace vek::trellan;
using ::testing::ElementsAre;

class TransferPageTest : public vek::test::InstrumentSession {
 protected:
  void TearDown() override {
    Release();
    m_Page.reset();
    m_Doc.reset();
    InstrumentSession::TearDown();
  }

  // A page for `program` on a document whose options name `resource`.
  void Open(int program, std::u16string resource = {}) {
    m_Options.IoResource = resource.empty() ? Resource() : resource;
    m_Doc = std::make_unique<CTrellanDoc>(m_Options);
    m_Page = std::make_unique<CPageTransfer>(m_Doc.get());
    m_Page->SetDriverFactory(Recording());
    m_Page->SetProgramNumber(program);
    m_Page->RefreshFromDocument();
    m_Page->resize(560, 420);
    m_Page->show();  // the channel list's own short session
    calls_.Clear();
  }

  void AddSteps(int program, int count) {
    for (int i = 0; i < count; ++i) {
      auto step = std::make_unique<STEPDATA>();
      step->Value = static_cast<float>(i % 10) * 0.5f;
      step->Seconds = 1.0f;
      m_Doc->GetProgram(program)->Steps.Add(std::move(step));
    }
  }

  bool WaitUntilIdle() {
    return QTest::qWaitFor([&] { return !m_Page->IsRunning(); }, 30000);
  }

  // The upload stops inside the n-th step's Send until Release.
  void HoldAtStep(int n) {
    {
      std::lock_guard lock(m_GateMutex);
      m_GateOpen = false;
    }
    auto sends = std::make_shared<int>(0);
    calls_.SetHook([this, n, sends](const std::string& call) {
      if (call != "Step.Send" || ++*sends != n) return;
      std::unique_lock lock(m_GateMutex);
      m_Gate.wait_for(lock, std::chrono::seconds(30), [&] { return m_GateOpen; });
    });
  }
  void Release() {
    {
      std::lock_guard lock(m_GateMutex);
      m_GateOpen = true;
    }
    m_Gate.notify_all();
  }

  int Count(const std::string& call) {
    const auto calls = calls_.Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }

  std::mutex m_GateMutex;
  std::condition_variable m_Gate;
  bool m_GateOpen = true;
  vek::app::CRecordingPrompt m_Prompt;
  CAppOptions m_Options;
  std::unique_ptr<CTrellanDoc> m_Doc;
  std::unique_ptr<CPageTransfer> m_Page;
};

TEST_F(TransferPageTest, OpensWithTheChannelsAndTheProgramStatistic) {
  StartLoad("VEK-Y");
  Open(11);
  EXPECT_EQ(Child<QComboBox>(m_Page.get(), "ChannelList")->count(), 2);
  EXPECT_EQ(Child<QComboBox>(m_Page.get(), "ChannelList")->currentText(), QStringLiteral("CH1"));
  EXPECT_EQ(Child<QRadioButton>(m_Page.get(), "CurrentProgram")->text(), QStringLiteral("Program #11 Only"));
  EXPECT_TRUE(Child<QRadioButton>(m_Page.get(), "CurrentProgram")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(m_Page.get(), "ProgramPart")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(m_Page.get(), "StepPart")->isChecked());
  EXPECT_TRUE(Child<QLabel>(m_Page.get(), "ProgramInfo")->text().startsWith(QStringLiteral("Num Steps = 1024\n")));
  EXPECT_TRUE(Child<QPushButton>(m_Page.get(), "UploadButton")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(m_Page.get(), "AbortButton")->isEnabled());

  // An empty program cannot be uploaded.
  m_Page->SetProgramNumber(4);
  m_Page->RefreshFromDocument();
  EXPECT_FALSE(Child<QPushButton>(m_Page.get(), "UploadButton")->isEnabled());
}

TEST_F(TransferPageTest, ThePartsAreCoupledAndNeitherSendsNothing) {
  StartLoad("6TA");
  Open(2);
  AddSteps(2, 3);
  m_Page->RefreshFromDocument();
  QTest::mouseClick(Child<QCheckBox>(m_Page.get(), "ProgramPart"), Qt::LeftButton);  // off: Step Part goes too
  EXPECT_FALSE(Child<QCheckBox>(m_Page.get(), "ProgramPart")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(m_Page.get(), "StepPart")->isChecked());
  calls_.Clear();
  QTest::mouseClick(Child<QPushButton>(m_Page.get(), "UploadButton"), Qt::LeftButton);
  EXPECT_FALSE(m_Page->IsRunning());
  EXPECT_TRUE(Child<QPushButton>(m_Page.get(), "UploadButton")->isEnabled());
  EXPECT_TRUE(calls_.Calls().empty());
  EXPECT_TRUE(m_Prompt.Shown().empty());

  QTest::mouseClick(Child<QCheckBox>(m_Page.get(), "StepPart"), Qt::LeftButton);  // on: Program Part comes too
  EXPECT_TRUE(Child<QCheckBox>(m_Page.get(), "StepPart")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(m_Page.get(), "ProgramPart")->isChecked());
  QTest::mouseClick(Child<QCheckBox>(m_Page.get(), "StepPart"), Qt::LeftButton);
  EXPECT_FALSE(Child<QCheckBox>(m_Page.get(), "StepPart")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(m_Page.get(), "ProgramPart")->isChecked());
}

TEST_F(TransferPageTest, AnUploadShowsItsProgressAndEndsWithMessage1005) {
  StartLoad("6TA");
  Open(2);
  AddSteps(2, 40);
  m_Page->RefreshFromDocument();
  QTest::mouseClick(Child<QPushButton>(m_Page.get(), "UploadButton"), Qt::LeftButton);
  EXPECT_TRUE(m_Page->IsRunning());
  EXPECT_TRUE(m_Doc->IsTransferRunning());
  EXPECT_FALSE(Child<QPushButton>(m_Page.get(), "UploadButton")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(m_Page.get(), "AbortButton")->isEnabled());
  // What would replace the programs is refused meanwhile.
  EXPECT_TRUE(m_Doc->RefuseWhileTransfer());
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_FALSE(m_Doc->IsTransferRunning());
  EXPECT_EQ(Child<QLabel>(m_Page.get(), "ProgressText")->text(), QStringLiteral("Transfer has completed."));
  EXPECT_EQ(Child<QProgressBar>(m_Page.get(), "Progress")->maximum(), 40);
  EXPECT_EQ(Child<QProgressBar>(m_Page.get(), "Progress")->value(), 40);
  ASSERT_FALSE(m_Prompt.Shown().empty());
  EXPECT_EQ(m_Prompt.Shown().back().Text, u"Transfer has completed.");
  EXPECT_EQ(Count("Step.Send"), 40);
  EXPECT_EQ(Count("Root.Close"), 1);
  EXPECT_TRUE(Child<QPushButton>(m_Page.get(), "UploadButton")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(m_Page.get(), "AbortButton")->isEnabled());
  EXPECT_EQ(CommandsFrom("PROG:NAME 2;MODE NCC;CRAN HIGH;VRAN HIGH;LOOP 1;LINP 0;LVAL 0.000000;CHA 0;NSP:DEL:ALL", 42).size(),
            42u);
}

TEST_F(TransferPageTest, AbortStopsAfterTheStepInProgressWhileTheWindowStaysLive) {
  StartLoad("6TA");
  Open(11);
  HoldAtStep(3);
  QTest::mouseClick(Child<QPushButton>(m_Page.get(), "UploadButton"), Qt::LeftButton);
  // The upload waits inside step 3; the window goes on serving its events:
  // the bar shows the two steps sent, and Abort can be clicked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Child<QProgressBar>(m_Page.get(), "Progress")->value() == 2; }, 20000));
  EXPECT_EQ(Child<QProgressBar>(m_Page.get(), "Progress")->maximum(), 1024);
  EXPECT_EQ(Child<QLabel>(m_Page.get(), "ProgressText")->text(), QStringLiteral("Transferring Program #11..."));
  EXPECT_TRUE(m_Page->IsRunning());
  QTest::mouseClick(Child<QPushButton>(m_Page.get(), "AbortButton"), Qt::LeftButton);
  Release();
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(Child<QLabel>(m_Page.get(), "ProgressText")->text(), QStringLiteral("Transfer has been aborted."));
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_EQ(m_Prompt.Shown()[0].Text, u"Transfer has been aborted.");
  EXPECT_EQ(Count("Step.Send"), 3);  // the step in progress went out, no more
  EXPECT_EQ(Child<QProgressBar>(m_Page.get(), "Progress")->value(), 3);
  EXPECT_EQ(Count("Root.Close"), 1);
  EXPECT_FALSE(m_Doc->IsTransferRunning());
  EXPECT_THAT(CommandsFrom("PROG:FSP:EDIT 1,0.0000,0", 3),
              ElementsAre("PROG:FSP:EDIT 1,0.0000,0", "PROG:FSP:EDIT 2,0.0000,0", "PROG:FSP:EDIT 3,0.0000,0"));
}

TEST_F(TransferPageTest, RefusedWithoutAChannelAndReportedOnADriverError) {
  StartLoad("6TA");
  Open(2, u"TCPIP0::127.0.0.1::1::SOCKET");  // nothing answers: no channels
  AddSteps(2, 2);
  m_Page->RefreshFromDocument();
  EXPECT_EQ(Child<QComboBox>(m_Page.get(), "ChannelList")->count(), 0);
  calls_.Clear();
  QTest::mouseClick(Child<QPushButton>(m_Page.get(), "UploadButton"), Qt::LeftButton);
  EXPECT_FALSE(m_Page->IsRunning());
  // Only the channel list was asked again; nothing was uploaded.
  EXPECT_THAT(calls_.Calls(), ::testing::Each(::testing::StartsWith("Root.")));
  EXPECT_EQ(Count("Root.Close"), 0);
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_EQ(m_Prompt.Shown()[0].Text, u"Choose the input channel to upload to.");

  // A program the driver refuses ends the upload with the driver's text.
  m_Page.reset();
  m_Prompt.Clear();
  Open(2);
  AddSteps(2, 2);
  m_Doc->GetProgram(2)->Mode = u"XYZ";
  m_Page->RefreshFromDocument();
  QTest::mouseClick(Child<QPushButton>(m_Page.get(), "UploadButton"), Qt::LeftButton);
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(Child<QLabel>(m_Page.get(), "ProgressText")->text(), QStringLiteral("Transfer has been aborted."));
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_NE(m_Prompt.Shown()[0].Text.find(u"put_Mode"), std::u16string::npos);
  EXPECT_EQ(m_Prompt.Shown()[0].Icon, vek::app::EPromptIcon::Error);
  EXPECT_EQ(Count("Root.Close"), 0);
}

// An instrument off while the form opened: the list is read again when the
// page is shown and before an upload; a new upload clears the last outcome.
TEST_F(TransferPageTest, TheChannelListIsReadAgainUntilTheInstrumentAnswers) {
  StartLoad("6TA");
  const std::u16string live = Resource();
  Open(2, u"TCPIP0::127.0.0.1::1::SOCKET");  // off: no channels
  AddSteps(2, 2);
  m_Page->RefreshFromDocument();
  ASSERT_EQ(Child<QComboBox>(m_Page.get(), "ChannelList")->count(), 0);

  m_Options.IoResource = live;  // now it answers
  m_Page->hide();
  m_Page->show();
  EXPECT_EQ(Child<QComboBox>(m_Page.get(), "ChannelList")->count(), 1);
  calls_.Clear();
  m_Page->hide();
  m_Page->show();  // a list that was read is not asked again
  EXPECT_TRUE(calls_.Calls().empty());

  // Empty again before an upload: read at Upload, then the upload runs.
  Child<QComboBox>(m_Page.get(), "ChannelList")->clear();
  QTest::mouseClick(Child<QPushButton>(m_Page.get(), "UploadButton"), Qt::LeftButton);
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(Child<QComboBox>(m_Page.get(), "ChannelList")->currentText(), QStringLiteral("CH1"));
  EXPECT_EQ(Child<QLabel>(m_Page.get(), "ProgressText")->text(), QStringLiteral("Transfer has completed."));
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_EQ(m_Prompt.Shown()[0].Icon, vek::app::EPromptIcon::Information);

  HoldAtStep(1);
  QTest::mouseClick(Child<QPushButton>(m_Page.get(), "UploadButton"), Qt::LeftButton);
  EXPECT_NE(Child<QLabel>(m_Page.get(), "ProgressText")->text(), QStringLiteral("Transfer has completed."));
  Release();
  ASSERT_TRUE(WaitUntilIdle());
}

TEST_F(TransferPageTest, AllProgramsSaysWhichItSkipped) {
  StartLoad("8T");
  Open(1);
  AddSteps(1, 2);
  m_Doc->GetProgram(11)->EndAdrs = 3;
  m_Page->RefreshFromDocument();
  Child<QRadioButton>(m_Page.get(), "AllPrograms")->setChecked(true);
  QTest::mouseClick(Child<QPushButton>(m_Page.get(), "UploadButton"), Qt::LeftButton);
  ASSERT_TRUE(WaitUntilIdle());
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_EQ(m_Prompt.Shown()[0].Text,
            u"Transfer has completed.\nPrograms skipped, not offered by the instrument: 8, 9, 10.\n"
            u"Programs skipped, no steps: 2, 3, 4, 5, 6, 7.");
  EXPECT_EQ(Count("Step.Send"), 5);
}

TEST_F(TransferPageTest, LeavingOrClosingThePageStopsTheUpload) {
  StartLoad("6TA");
  Open(11);
  HoldAtStep(2);
  QTest::mouseClick(Child<QPushButton>(m_Page.get(), "UploadButton"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Child<QProgressBar>(m_Page.get(), "Progress")->value() == 1; }, 20000));
  EXPECT_TRUE(m_Page->OnKillActive());  // another tab
  Release();
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(Child<QLabel>(m_Page.get(), "ProgressText")->text(), QStringLiteral("Transfer has been aborted."));
  EXPECT_EQ(Count("Step.Send"), 2);

  // The page going away mid-upload waits for the step in progress; nothing
  // it posted reaches it afterwards.
  calls_.Clear();
  HoldAtStep(2);
  QTest::mouseClick(Child<QPushButton>(m_Page.get(), "UploadButton"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Child<QProgressBar>(m_Page.get(), "Progress")->value() == 1; }, 20000));
  CPageTransfer* page = m_Page.get();
  std::thread releaser([&] {
    // The page is being destroyed: its destructor asks for the abort and
    // then waits for the upload, so it is still there to be asked.
    while (!page->AbortRequested()) std::this_thread::yield();
    Release();
  });
  m_Page.reset();
  releaser.join();
  QApplication::processEvents();
  EXPECT_FALSE(m_Doc->IsTransferRunning());
  EXPECT_EQ(Count("Step.Send"), 2);
  EXPECT_EQ(Count("Root.Close"), 1);
}

}  // namespace
