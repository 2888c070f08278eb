// The transfer dialog against the virtual load: the resource list, ranges,
// the transfer on the shared runner with Cancel, and what failures leave.
#include <gtest/gtest.h>

#include "CobbetUiFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

#include "DlgTransfer.h"
#include "appwidgets/QtPromptService.h"
#include "appwidgets/ValueEdit.h"
#include "support/MemoryChecks.h"
#include "testsupport/child.h"

namespace {

using namespace vek::cobbet;
using vek::app::CResourceCombo;
using vek::app::CValueEdit;
using vek::test::Child;
using vek::test::ExpectDistinctUpTo;
using CobbetTransferDialog = vek::test::CobbetTransferWindows;

// The choice of resource is seen right after construction, before the dialog is shown or the list
// opened. Transfer is enabled exactly when a resource is chosen.
TEST_F(CobbetTransferDialog, StoredResourceIsPreselectedWhenPresent) {
  CDlgTransfer upload(ETransferDirection::kUpload, *app_);
  EXPECT_EQ(upload.windowTitle(), QStringLiteral("Upload (PC --> VEK6T)"));
  EXPECT_EQ(Child<QPushButton>(&upload, "TransferButton")->text(), QStringLiteral("Upload"));
  EXPECT_EQ(Child<CResourceCombo>(&upload, "ResourceList")->currentText(), QStringLiteral("GPIB0::1::INSTR"));
  EXPECT_TRUE(Child<QPushButton>(&upload, "TransferButton")->isEnabled());
  EXPECT_TRUE(Child<QRadioButton>(&upload, "AllButton")->isChecked());
  // With All chosen the range has no effect, so Start cannot be typed in.
  EXPECT_FALSE(Child<CValueEdit>(&upload, "StartEdit")->isEnabled());

  // The download's resource (GPIB0::2::INSTR) is not there: the upload's is
  // taken, the same instrument as a rule.
  {
    // This dialog lives in its own block because the choice is made while a dialog is built; the
    // changed option below needs a new one.
    CDlgTransfer download(ETransferDirection::kDownload, *app_);
    EXPECT_EQ(Child<CResourceCombo>(&download, "ResourceList")->currentText(), QStringLiteral("GPIB0::1::INSTR"));
    EXPECT_TRUE(Child<QPushButton>(&download, "TransferButton")->isEnabled());
  }
  // Neither is there: nothing is chosen until the user picks one.
  app_->Options().IoResource_Up = u"GPIB0::8::INSTR";
  // The load is still in the list here, but it matches neither stored name, so it is not picked by
  // itself.
  CDlgTransfer download(ETransferDirection::kDownload, *app_);
  EXPECT_EQ(Child<CResourceCombo>(&download, "ResourceList")->currentIndex(), -1);
  EXPECT_FALSE(Child<QPushButton>(&download, "TransferButton")->isEnabled());
  SelectLoad(download);
  EXPECT_TRUE(Child<QPushButton>(&download, "TransferButton")->isEnabled());
}

// Opening the list searches again: an alias added while the dialog is open
// is offered, and the stored resource is selected again over the user's
// pick of the moment.
TEST_F(CobbetTransferDialog, DroppingDownSearchesAgainAndSelectsTheStoredResource) {
  app_->Options().IoResource_Dn = u"GPIB0::9::INSTR";
  app_->Options().IoResource_Up = u"GPIB0::8::INSTR";  // no other resource to fall back on
  CDlgTransfer dialog(ETransferDirection::kDownload, *app_);
  dialog.show();
  auto* list = Child<CResourceCombo>(&dialog, "ResourceList");
  EXPECT_EQ(list->findText(QStringLiteral("GPIB0::9::INSTR")), -1);
  EXPECT_EQ(list->currentIndex(), -1);
  // The user's pick is made on purpose: the stored resource must replace it once the list is
  // opened.
  SelectLoad(dialog);
  ASSERT_EQ(list->currentText(), QStringLiteral("GPIB0::1::INSTR"));

  // Both names lead to the same virtual load. The first stays in the file, so the change of
  // selection below cannot come from the picked entry having vanished.
  vek::test::WriteAliasFile("GPIB0::1::INSTR = " + load_.TcpResource() + " type=1\n" +
                            "GPIB0::9::INSTR = " + load_.TcpResource() + " type=1\n");
  // Showing the popup is what starts the new search; the rewritten alias file alone changes
  // nothing in the dialog. The popup is hidden again afterwards so that the next showPopup counts
  // as a new opening.
  list->showPopup();
  EXPECT_NE(list->findText(QStringLiteral("GPIB0::1::INSTR")), -1);
  EXPECT_EQ(list->currentText(), QStringLiteral("GPIB0::9::INSTR"));
  EXPECT_TRUE(Child<QPushButton>(&dialog, "TransferButton")->isEnabled());
  list->hidePopup();

  // Gone again: nothing selected, Transfer off.
  vek::test::WriteAliasFile("GPIB0::1::INSTR = " + load_.TcpResource() + " type=1\n");
  list->showPopup();
  EXPECT_EQ(list->findText(QStringLiteral("GPIB0::9::INSTR")), -1);
  // GPIB0::1::INSTR is still listed, but it is neither stored resource, so the selection is
  // emptied instead of falling back to it.
  EXPECT_EQ(list->currentIndex(), -1);
  EXPECT_FALSE(Child<QPushButton>(&dialog, "TransferButton")->isEnabled());
  list->hidePopup();
}

// A range includes both its ends and is checked before anything starts. Start 10 with End 5 is
// refused at once, so the dialog is not busy when OnTransfer returns.
TEST_F(CobbetTransferDialog, PartialRangeTransfersItsMemoriesAndAReversedOneOnlyBeeps) {
  FillDistinct();
  CDlgTransfer dialog(ETransferDirection::kUpload, *app_);
  Child<QRadioButton>(&dialog, "PartialButton")->click();
  EXPECT_TRUE(Child<CValueEdit>(&dialog, "StartEdit")->isEnabled());
  Child<CValueEdit>(&dialog, "StartEdit")->SetInt(10);
  Child<CValueEdit>(&dialog, "EndEdit")->SetInt(5);
  dialog.OnTransfer();
  EXPECT_FALSE(dialog.IsBusy());
  EXPECT_EQ(prompt_.Beeps(), 1);
  EXPECT_TRUE(prompt_.Shown().empty());

  // Start now equals End, the smallest range there is: 5 to 5 is one memory, hence a progress
  // maximum of 1.
  Child<CValueEdit>(&dialog, "StartEdit")->SetInt(5);
  Transfer(dialog);
  EXPECT_EQ(Child<QProgressBar>(&dialog, "Progress")->maximum(), 1);
  EXPECT_EQ(Child<QProgressBar>(&dialog, "Progress")->value(), 1);
  EXPECT_EQ(load_.Memory(1, 5).memo, "Memory 5");
  // The document's memory 4 is filled as well, so an empty one in the load shows that nothing
  // outside the range was sent.
  EXPECT_EQ(load_.Memory(1, 4).memo, "");
  // A transfer stores the resource it used as the one to preselect next time.
  EXPECT_EQ(app_->Options().IoResource_Up, u"GPIB0::1::INSTR");
}

// The transfer runs on the shared runner's worker: while it waits at memory
// 20 the window is served, the document refuses File commands with the
// reason, Cancel is taken and the memory in hand is still completed.
TEST_F(CobbetTransferDialog, CancelDuringADownloadKeepsTheMemoriesReadAndRefreshesTheForm) {
  UploadAll();
  // Memory 20 is the last one the transfer will complete, so its cell shows at the end whether the
  // form was refreshed.
  Select(QStringLiteral("20"));
  CDlgTransfer dialog(ETransferDirection::kDownload, *app_);
  SelectLoad(dialog);
  vek::test::CLoadGate gate;
  // The load stops at the line that selects memory 20. Memories 0 to 19 are read by then, and the
  // transfer stays in progress for as long as the test needs.
  gate.HoldAt(load_, "BACK:SMEM:NSEL 20");
  dialog.OnTransfer();
  // qWaitFor keeps processing events, so the window is served while the worker goes on; a plain
  // blocking wait would not do that.
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.Reached(); }, 30000));
  EXPECT_TRUE(dialog.IsBusy());
  EXPECT_FALSE(Child<QPushButton>(&dialog, "TransferButton")->isEnabled());

  prompt_.Clear();
  app_->GetDocument().OnFileNew();
  ASSERT_EQ(prompt_.Shown().size(), 1u);
  EXPECT_EQ(prompt_.Shown()[0].Text, u"A transfer is running. Abort it first.");
  prompt_.Clear();

  Child<QPushButton>(&dialog, "CancelButton")->click();
  EXPECT_TRUE(dialog.IsBusy());  // asked to stop; the dialog stays
  // The cancel request is already in when the load goes on, so memory 20 is finished and 21 is
  // never started.
  gate.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.IsBusy(); }, 30000));
  ASSERT_EQ(prompt_.Shown().size(), 1u);
  EXPECT_EQ(prompt_.Shown()[0].Text,
            u"Transfer has been aborted.\n\nMemories 0 to 20 were read into the document; memories 21 to 99 were not read.");
  // 21 is a count: memories 0 to 20 hold their values and memory 21 is still empty. The progress
  // bar counts the same 21.
  ExpectDistinctUpTo(Memories(), 21);
  EXPECT_EQ(Child<QProgressBar>(&dialog, "Progress")->value(), 21);
  EXPECT_TRUE(app_->GetDocument().IsModified());
  EXPECT_FALSE(app_->GetDocument().IsTransferRunning());
  EXPECT_EQ(Cell(2, 1), QStringLiteral("Memory 20"));
  EXPECT_TRUE(Child<QPushButton>(&dialog, "TransferButton")->isEnabled());
  EXPECT_EQ(app_->Options().IoResource_Dn, u"GPIB0::1::INSTR");
}

TEST_F(CobbetTransferDialog, FailuresAreShownAndTheDialogStaysReady) {
  struct Case {
    const char* name;
    void (*arrange)(vek::vekload::VirtualLoad&);
    int dropAt;  // the memory at which the connection goes; -1: none
    std::u16string expected;
    bool modified;
  };
  const Case cases[] = {
      {"wrong model", [](vek::vekload::VirtualLoad& l) { l.SetSerial("QV1"); }, -1,
       u"Wrong model was detected. This program works with QUELMOR VEK-6T/6TA series only.\n\n"
       u"The instrument at GPIB0::1::INSTR was not accepted. Nothing was transferred.",
       false},
      {"no identity", [](vek::vekload::VirtualLoad& l) { l.InjectNoReply(1); }, -1,
       u"GPIB0::1::INSTR did not answer the identity query \"*IDN?\" within 3 s.\n"
       u"E_VISA_TMO: Timeout expired before operation completed.\n"
       u"Check that the instrument is switched on and connected, and that a serial (ASRL) line is set to "
       u"19200bps/N/8/2/AckOFF. Nothing was transferred.",
       false},
      {"connection lost", [](vek::vekload::VirtualLoad&) {}, 12,
       u"The transfer stopped at memory 12 of GPIB0::1::INSTR while selecting it.\n"
       u"E_VISA_CONN_LOST: The I/O connection for the given session has been lost.\n"
       u"Memories 0 to 11 were read into the document; memories 12 to 99 were not read.",
       true},
  };
  // The load is filled once, before any fault is set up, and serves all the cases; the downloads
  // do not change it.
  UploadAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The document is emptied and unmarked for each case, or what an earlier case read would pass
    // for this one's result.
    app_->GetDocument().OnNewDocument();
    prompt_.Clear();
    c.arrange(load_);
    // Memory 3 tells the cases apart: it lies below 12, so the lost connection leaves it read,
    // while the refusals at the start leave it empty.
    Select(QStringLiteral("3"));
    CDlgTransfer dialog(ETransferDirection::kDownload, *app_);
    SelectLoad(dialog);
    // The drop hangs on the line that selects memory 12. Memories 0 to 11 are complete by then,
    // which is why the message says the transfer stopped while selecting.
    if (c.dropAt >= 0)
      vek::test::OnLine(load_, "BACK:SMEM:NSEL " + std::to_string(c.dropAt), [this] { load_.DropAfterNextMessage(); });
    Transfer(dialog);
    ASSERT_EQ(prompt_.Shown().size(), 1u);
    EXPECT_EQ(prompt_.Shown()[0].Text, c.expected);
    EXPECT_EQ(prompt_.Shown()[0].Icon, vek::app::EPromptIcon::Error);
    EXPECT_EQ(app_->GetDocument().IsModified(), c.modified);
    // Without a drop, dropAt is -1 and the count becomes 0, so the check is that memory 0 is still
    // empty. With 12, memories 0 to 11 must be filled and 12 empty.
    ExpectDistinctUpTo(Memories(), std::max(c.dropAt, 0));
    EXPECT_EQ(Cell(2, 1), c.modified ? QStringLiteral("Memory 3") : QString());
    EXPECT_TRUE(Child<QPushButton>(&dialog, "TransferButton")->isEnabled());
    // The load outlives the case, so its faults, serial number and monitor are put back here;
    // otherwise the next case would meet this one's failure too.
    load_.ClearFaults();
    load_.SetSerial("QV000001");
    load_.SetMonitor(nullptr);
  }
}

// A memory read in full stays in the document, and the document is
// modified, even when the instrument then reports errors.
TEST_F(CobbetTransferDialog, InstrumentErrorsAfterAFullReadKeepTheMemoryAndMarkTheDocument) {
  UploadAll();
  Select(QStringLiteral("3"));
  CDlgTransfer dialog(ETransferDirection::kDownload, *app_);
  SelectLoad(dialog);
  // The errors are queued when the memo is asked for, while memory 0 is being read, so they are
  // found after its data has arrived.
  vek::test::OnLine(load_, "BACK:SMEM:MEMO?", [this] {
    load_.QueueError(-222, "Data out of range");
    load_.QueueError(-350, "Queue overflow");
  });
  // The range sets the end of the message: after memory 0, memories 1 to 5 remain unread.
  PickRange(dialog, 0, 5);
  Transfer(dialog);
  ASSERT_EQ(prompt_.Shown().size(), 1u);
  EXPECT_EQ(prompt_.Shown()[0].Text, u"SCPI Error(s)\n\n(-222) \"Data out of range\"\n(-350) \"Queue overflow\"\n\n"
                                     u"The instrument at GPIB0::1::INSTR reported them at memory 0. "
                                     u"Memory 0 was read into the document; memories 1 to 5 were not read.");
  ExpectDistinctUpTo(Memories(), 1);
  EXPECT_TRUE(app_->GetDocument().IsModified());
  load_.SetMonitor(nullptr);
}

// A full error queue: 255 entries in the box, which fits the screen with its
// OK button on it; the text scrolls and is the list's text unchanged.
TEST_F(CobbetTransferDialog, AFullErrorListScrollsInsideABoxThatFitsTheScreen) {
  FillDistinct();
  CDlgTransfer dialog(ETransferDirection::kUpload, *app_);
  SelectLoad(dialog);
  // From memory 0 on, every poll finds one more error waiting.
  auto flooding = std::make_shared<bool>(false);
  // Each SYST:ERR? puts another error in the queue, so reading never empties it and the reader has
  // to stop by itself, here at 255 entries. The flag is shared through a pointer because the
  // lambda could not change a bool it had copied.
  load_.SetMonitor([this, flooding](const std::string& in, const std::string&) {
    if (in == "BACK:SMEM:NSEL 0") *flooding = true;
    if (*flooding && (in == "BACK:SMEM:NSEL 0" || in == "SYST:ERR?")) load_.QueueError(-350, "Queue overflow");
  });
  // Size and scrolling need a real message box; the recording prompt has no window to measure.
  vek::app::CQtPromptService boxes(QStringLiteral("VEK6T Cobbet"));
  QString shownText;
  QRect box, okButton, screen;
  bool seen = false;
  QTimer poll;
  // The box is modal and holds up Transfer until it is closed, so it cannot be examined from the
  // lines after that call. The timer still fires in the box's event loop, measures it there and
  // accepts it.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // The transfer dialog itself may be the active modal window and must not be taken for the box.
    // Once a box has been measured, later ticks do nothing.
    if (!modal || modal == &dialog || seen) return;
    seen = true;
    screen = modal->screen()->availableGeometry();
    box = modal->frameGeometry();
    // The button's text may carry an & for its shortcut, so that is removed before comparing. The
    // rectangle is mapped to global coordinates to be comparable with the screen's.
    for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
      if (button->text().remove(QLatin1Char('&')) == QStringLiteral("OK"))
        okButton = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    for (QLabel* label : modal->findChildren<QLabel*>())
      if (label->text().startsWith(QStringLiteral("SCPI Error(s)"))) shownText = label->text();
    static_cast<QDialog*>(modal)->accept();
  });
  poll.start(10);
  dialog.show();
  Transfer(dialog);
  poll.stop();
  ASSERT_TRUE(seen);
  QString expected = QStringLiteral("SCPI Error(s)\n\n");
  // Every entry ends with a line break, and the text added after the loop starts with another,
  // which gives the blank line before the summary.
  for (int i = 0; i < 255; ++i) expected += QStringLiteral("(-350) \"Queue overflow\"\n");
  expected += QStringLiteral("\nThe instrument at GPIB0::1::INSTR reported them at memory 0. "
                             "No memory was written to the instrument; memories 0 to 99 were not sent.");
  EXPECT_EQ(shownText.toStdString(), expected.toStdString());
  EXPECT_TRUE(screen.contains(box)) << box.height() << " in " << screen.height();
  // okButton stays empty if no OK button was found, so this is checked apart from its position.
  EXPECT_FALSE(okButton.isEmpty());
  EXPECT_TRUE(screen.contains(okButton));
  // The monitor refers to this test's objects, so it is taken off the load before the test ends.
  load_.SetMonitor(nullptr);
}

TEST_F(CobbetTransferDialog, CancelWhileIdleClosesTheDialog) {
  CDlgTransfer dialog(ETransferDirection::kUpload, *app_);
  dialog.show();
  // The same button that asks a running transfer to stop rejects the dialog when nothing runs.
  Child<QPushButton>(&dialog, "CancelButton")->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
