// The setup-memory tool's windows on the offscreen platform: the tree and
// the memory form, Copy and Paste As Overwrite, the File commands, and the
// transfer dialog against the virtual load.
#include <gtest/gtest.h>

// The load's header first: it names a field like a Qt keyword.
#include "support/LoadFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>

#include "CobbetApp.h"
#include "DlgTransfer.h"
#include "appwidgets/FormBlank.h"
#include "FormMemData.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "appcommon/Prompt.h"
#include "appwidgets/HelpWindow.h"
#include "appwidgets/QtText.h"
#include "appwidgets/ValueEdit.h"
#include "support/TempDir.h"

namespace {

using vek::app::CRecordingPrompt;
using vek::cobbet::CCobbetApp;
using vek::cobbet::CDlgTransfer;
using vek::cobbet::CFormMemData;
using vek::cobbet::CMainFrame;
using vek::cobbet::ETransferDirection;
using vek::cobbet::STOREMEM;

// Runs the whole application against the virtual load and checks what its windows show. Tests
// write records straight into the document, select a tree item, run a command through the main
// frame and read the form's cells as text. Messages land in prompt_ instead of on the screen. The
// alias file lets the application reach the load's TCP resource under the name GPIB0::1::INSTR.
// app_ must be alive whenever frame_ is used.
class CobbetWindows : public vek::test::CobbetLoadTest {
 protected:
  void SetUp() override {
    // The base class comes first because the alias line needs the load's TCP resource, and the
    // alias file is in place before the application starts.
    CobbetLoadTest::SetUp();
    vek::test::WriteAliasFile("GPIB0::1::INSTR = " + load_.TcpResource() + " type=1\n");
    app_ = std::make_unique<CCobbetApp>();
    ASSERT_TRUE(app_->InitInstance({}));
    frame_ = app_->MainFrame();
  }
  void TearDown() override {
    // The application goes before the base class takes down what it was set up with; frame_ must
    // not be used after this.
    app_.reset();
    CobbetLoadTest::TearDown();
  }
  QString Cell(int row, int column) const {
    CFormMemData* form = frame_->MemoryForm();
    // With another view on the right there is no form; the marker text makes the comparison fail
    // readably instead of following a null pointer.
    if (!form) return QStringLiteral("<no memory form>");
    return form->Model()->index(row, column).data().toString();
  }
  void Select(const QString& item) { ASSERT_TRUE(frame_->LeftView()->SelectItem(item)); }
  STOREMEM& Memory(int i) { return *app_->GetDocument().Memory(i); }

  CRecordingPrompt prompt_;
  std::unique_ptr<CCobbetApp> app_;
  CMainFrame* frame_ = nullptr;
};

TEST_F(CobbetWindows, StartUpShowsTheTreeWithTheRootSelectedAndTheBlankForm) {
  QTreeWidget* tree = frame_->LeftView()->Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0), QStringLiteral("Memories"));
  ASSERT_EQ(root->childCount(), 100);
  EXPECT_EQ(root->child(0)->text(0), QStringLiteral("0"));
  EXPECT_EQ(root->child(99)->text(0), QStringLiteral("99"));
  EXPECT_EQ(tree->currentItem(), root);
  // The cast gives null for a view of any other class, so this checks which form is shown and not
  // just that there is one.
  EXPECT_NE(qobject_cast<vek::app::CFormBlank*>(frame_->RightView()), nullptr);
  // Brings the commands' enabled states up to date for the present selection before they are read.
  frame_->UpdateCommandStates();
  EXPECT_FALSE(frame_->Action(vek::cobbet::ID_EDIT_COPY)->isEnabled());
  EXPECT_FALSE(frame_->Action(vek::cobbet::ID_PASTE_OVERWRITE)->isEnabled());
  EXPECT_FALSE(frame_->Action(vek::cobbet::ID_PREFERENCES)->isEnabled());
  EXPECT_EQ(frame_->minimumSize(), QSize(300, 200));
  // [*] is Qt's placeholder for the modified mark; windowTitle() returns it as it was set, whether
  // the mark is showing or not.
  EXPECT_EQ(frame_->windowTitle(), QStringLiteral("Untitled[*] - VEK6T Cobbet"));
}

TEST_F(CobbetWindows, MemoryFormShowsTheRecordInTheUsersSeparators) {
  // The values are stored before the item is selected, since a plain store into the record does
  // not tell the form to redraw.
  Memory(42).Curr = 12.5f;
  Memory(42).A.Volt_M = 3.0f;
  Select(QStringLiteral("42"));
  ASSERT_NE(frame_->MemoryForm(), nullptr);
  EXPECT_EQ(frame_->MemoryForm()->GetItemNumber(), 42);
  struct Case {
    int row, column;
    const char* text;
  };
  // The tests run under a decimal-comma locale.
  const Case cases[] = {
      {0, 0, "Default"},      {2, 1, ""},         {3, 1, "CC"},        {4, 1, "HIGH"},
      {5, 1, "HIGH"},         {6, 3, "Action"},   {7, 1, "12,5000"},   {7, 3, "TRIP"},
      {9, 3, "-"},            {10, 2, "-"},       {14, 1, "0"},        {15, 1, "0"},
      {21, 2, "MEDium"},      {22, 1, "0,0000"},  {24, 2, "-"},        {29, 2, "-"},
      {34, 0, "Voltage[V]"},  {35, 3, "0,0000"},
  };
  // The form shows numbers with four decimals, so the 12.5 stored above is expected as 12,5000 in
  // row 7.
  for (const Case& c : cases)
    EXPECT_EQ(Cell(c.row, c.column), QString::fromUtf8(c.text)) << c.row << "," << c.column;
}

TEST_F(CobbetWindows, CopyOfMemoryThreeOverSevenShowsTheNewValuesAndMarksTheDocument) {
  Memory(3) = vek::test::DistinctMemory(3);
  Select(QStringLiteral("3"));
  frame_->UpdateCommandStates();
  // Memory 3 is selected but nothing has been copied yet, so Paste has to be disabled.
  EXPECT_FALSE(frame_->Action(vek::cobbet::ID_PASTE_OVERWRITE)->isEnabled());
  ASSERT_TRUE(frame_->RunCommand(vek::cobbet::ID_EDIT_COPY));
  Select(QStringLiteral("7"));
  ASSERT_TRUE(frame_->RunCommand(vek::cobbet::ID_PASTE_OVERWRITE));
  EXPECT_TRUE(vek::test::SameMemory(Memory(7), vek::test::DistinctMemory(3)));
  // Memory 7 stays selected during the paste, so its form must have been refreshed to show memory
  // 3's memo and its current of 3.5.
  EXPECT_EQ(Cell(2, 1), QStringLiteral("Memory 3"));
  EXPECT_EQ(Cell(7, 1), QStringLiteral("3,5000"));
  EXPECT_TRUE(app_->GetDocument().IsModified());
  EXPECT_TRUE(frame_->isWindowModified());
  // On the root nothing is copied or pasted.
  Select(QStringLiteral("Memories"));
  // RunCommand returns false here although the clipboard is filled: the root is no memory to paste
  // into.
  EXPECT_FALSE(frame_->RunCommand(vek::cobbet::ID_PASTE_OVERWRITE));
}

TEST_F(CobbetWindows, FileCommandsGoThroughTheDialogsAndRefreshTheForm) {
  vek::test::ScopedTempDir dir("cobbetui-");
  const std::string path = dir.File("set.cbet");
  // Stands in for both file dialogs. It ignores its argument and gives the same path, so Open
  // reads back what Save wrote.
  frame_->SetBrowseHook([&](bool) { return path; });
  Memory(5).Curr = 2.25f;
  app_->GetDocument().SetModifiedFlag(true);
  ASSERT_TRUE(frame_->RunCommand(vek::cobbet::ID_FILE_SAVE));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(frame_->windowTitle(), QStringLiteral("set.cbet[*] - VEK6T Cobbet"));

  // An answer is ready in case New asks; the empty list of messages below shows that it was not
  // needed.
  prompt_.Answer(vek::app::EPromptResult::No);
  Select(QStringLiteral("5"));
  ASSERT_TRUE(frame_->RunCommand(vek::cobbet::ID_FILE_NEW));
  EXPECT_TRUE(prompt_.Shown().empty());  // not modified: no question
  // The selection stays on memory 5 through New and Open, so the changing cell shows that each
  // command refreshed the form in place.
  EXPECT_EQ(Cell(7, 1), QStringLiteral("0,0000"));
  ASSERT_TRUE(frame_->RunCommand(vek::cobbet::ID_FILE_OPEN));
  EXPECT_EQ(Cell(7, 1), QStringLiteral("2,2500"));
}

TEST_F(CobbetWindows, HelpIndexAndF1OpenTheHelpAtContextThree) {
  for (vek::cobbet::ECommand command : {vek::cobbet::ID_HELP_INDEX, vek::cobbet::ID_HELP}) {
    ASSERT_TRUE(frame_->RunCommand(command));
    vek::app::CHelpWindow* help = nullptr;
    // The command does not hand out its window, so it is looked for among the top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<vek::app::CHelpWindow*>(widget)) help = window;
    ASSERT_NE(help, nullptr);
    // Only the end of the page's location is compared, so the test does not depend on where the
    // help is installed.
    EXPECT_TRUE(help->CurrentPage().endsWith(QStringLiteral("context-3.html")))
        << help->CurrentPage().toStdString();
    EXPECT_TRUE(prompt_.Shown().empty());
    help->close();
  }
}

class CobbetTransferDialog : public CobbetWindows {
 protected:
  void FillDistinct() {
    for (int i = 0; i < 100; ++i) Memory(i) = vek::test::DistinctMemory(i);
  }
  // The list also holds the machine's serial ports.
  static void SelectLoad(CDlgTransfer& dialog) {
    // findText gives -1 for a name that is not in the list, and setting that index leaves nothing
    // selected.
    dialog.ResourceList()->setCurrentIndex(dialog.ResourceList()->findText(QStringLiteral("GPIB0::1::INSTR")));
  }
  // Fills the instrument through a real upload, then empties the document and the message list.
  // Records a test finds later must therefore have come from the instrument, and its count of
  // messages starts at zero.
  void UploadAll() {
    FillDistinct();
    CDlgTransfer dialog(ETransferDirection::kUpload, *app_);
    ASSERT_TRUE(dialog.TransferButton()->isEnabled());
    dialog.OnTransfer();
    ASSERT_EQ(prompt_.Shown().back().Text, u"Transfer has completed.");
    app_->GetDocument().OnNewDocument();
    prompt_.Clear();
  }
};

TEST_F(CobbetTransferDialog, StoredResourceIsPreselectedWhenPresent) {
  CDlgTransfer upload(ETransferDirection::kUpload, *app_);
  EXPECT_EQ(upload.windowTitle(), QStringLiteral("Upload (PC --> VEK6T)"));
  EXPECT_EQ(upload.TransferButton()->text(), QStringLiteral("Upload"));
  EXPECT_EQ(upload.ResourceList()->currentText(), QStringLiteral("GPIB0::1::INSTR"));
  EXPECT_TRUE(upload.TransferButton()->isEnabled());
  EXPECT_TRUE(upload.AllButton()->isChecked());
  EXPECT_FALSE(upload.StartEdit()->isEnabled());

  // The download's resource (GPIB0::2::INSTR) is not there.
  CDlgTransfer download(ETransferDirection::kDownload, *app_);
  // With nothing preselected there is no resource to open, so the button stays disabled until one
  // is chosen.
  EXPECT_EQ(download.ResourceList()->currentIndex(), -1);
  EXPECT_FALSE(download.TransferButton()->isEnabled());
  SelectLoad(download);
  EXPECT_TRUE(download.TransferButton()->isEnabled());
}

TEST_F(CobbetTransferDialog, PartialRangeTransfersItsMemoriesAndAReversedOneOnlyBeeps) {
  FillDistinct();
  CDlgTransfer dialog(ETransferDirection::kUpload, *app_);
  dialog.PartialButton()->click();
  EXPECT_TRUE(dialog.StartEdit()->isEnabled());
  // 10 to 5 is a reversed range: one beep, no message, and the dialog stays usable for the
  // corrected range.
  dialog.StartEdit()->SetInt(10);
  dialog.EndEdit()->SetInt(5);
  dialog.OnTransfer();
  EXPECT_EQ(prompt_.Beeps(), 1);
  EXPECT_TRUE(prompt_.Shown().empty());

  dialog.StartEdit()->SetInt(5);
  dialog.OnTransfer();
  // Both ends are included, so 5 to 5 is 5 - 5 + 1 = 1 step.
  EXPECT_EQ(dialog.Progress()->maximum(), 1);
  EXPECT_EQ(load_.Memory(1, 5).memo, "Memory 5");
  EXPECT_EQ(load_.Memory(1, 4).memo, "");
  EXPECT_EQ(app_->Options().IoResource_Up, u"GPIB0::1::INSTR");
}

TEST_F(CobbetTransferDialog, CancelDuringADownloadKeepsTheMemoriesReadAndRefreshesTheForm) {
  UploadAll();
  // Memory 20 is the last one read before the cancel, so its form shows the new memo if it is
  // refreshed after an aborted transfer.
  Select(QStringLiteral("20"));
  CDlgTransfer dialog(ETransferDirection::kDownload, *app_);
  SelectLoad(dialog);
  QObject::connect(&dialog, &CDlgTransfer::MemoryTransferred, [&](int done) {
    // The signal carries a count, not an index: 21 means that memories 0 to 20 are done. While a
    // transfer runs, the button cancels it and leaves the dialog in use.
    if (done == 21) dialog.CancelButton()->click();
  });
  dialog.OnTransfer();
  ASSERT_EQ(prompt_.Shown().size(), 1u);
  EXPECT_EQ(prompt_.Shown()[0].Text, u"Transfer has been aborted.");
  for (int i = 0; i <= 20; ++i) EXPECT_TRUE(vek::test::SameMemory(Memory(i), vek::test::DistinctMemory(i))) << i;
  EXPECT_TRUE(vek::test::SameMemory(Memory(21), STOREMEM{}));
  EXPECT_TRUE(app_->GetDocument().IsModified());
  EXPECT_EQ(Cell(2, 1), QStringLiteral("Memory 20"));
  EXPECT_FALSE(dialog.IsBusy());
  EXPECT_TRUE(dialog.TransferButton()->isEnabled());
  // The stored download resource was GPIB0::2::INSTR; the one chosen replaces it even though the
  // transfer was aborted.
  EXPECT_EQ(app_->Options().IoResource_Dn, u"GPIB0::1::INSTR");
}

TEST_F(CobbetTransferDialog, FailuresAreShownAndTheDialogStaysReady) {
  struct Case {
    const char* name;
    void (*arrange)(vek::vekload::VirtualLoad&);
    int dropAt;  // memories done before the connection goes; -1: none
    std::u16string expected;
    bool modified;
  };
  // The refused instrument leaves the document untouched and unmodified. The lost connection keeps
  // the 12 memories already read, 0 to 11, and marks the document as modified.
  const Case cases[] = {
      {"wrong model", [](vek::vekload::VirtualLoad& l) { l.SetSerial("QV1"); }, -1,
       u"Wrong model was detected. This program works with QUELMOR VEK-6T/6TA series only.", false},
      {"connection lost", [](vek::vekload::VirtualLoad&) {}, 12,
       u"E_VISA_CONN_LOST: The I/O connection for the given session has been lost.\n\n"
       u"The transfer stopped at memory 12.",
       true},
  };
  UploadAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->GetDocument().OnNewDocument();
    prompt_.Clear();
    c.arrange(load_);
    Select(QStringLiteral("3"));
    CDlgTransfer dialog(ETransferDirection::kDownload, *app_);
    SelectLoad(dialog);
    QObject::connect(&dialog, &CDlgTransfer::MemoryTransferred, [&](int done) {
      // A dropAt of -1 never equals a count of finished memories, so the first case keeps its
      // connection.
      if (done == c.dropAt) load_.DropAfterNextMessage();
    });
    dialog.OnTransfer();
    ASSERT_EQ(prompt_.Shown().size(), 1u);
    EXPECT_EQ(prompt_.Shown()[0].Text, c.expected);
    EXPECT_EQ(prompt_.Shown()[0].Icon, vek::app::EPromptIcon::Error);
    EXPECT_EQ(app_->GetDocument().IsModified(), c.modified);
    for (int i = 0; i < std::max(c.dropAt, 0); ++i)
      EXPECT_TRUE(vek::test::SameMemory(Memory(i), vek::test::DistinctMemory(i))) << i;
    // The first memory not received must still be empty: memory 12 after the lost connection,
    // memory 0 after the refusal, where max turns -1 into 0.
    EXPECT_TRUE(vek::test::SameMemory(Memory(std::max(c.dropAt, 0)), STOREMEM{}));
    EXPECT_EQ(Cell(2, 1), c.modified ? QStringLiteral("Memory 3") : QString());
    EXPECT_TRUE(dialog.TransferButton()->isEnabled());
    // Puts an accepted serial back, or the next case would be refused as a wrong model before
    // reaching its own failure.
    load_.SetSerial("QV000001");
  }
}

TEST_F(CobbetTransferDialog, CancelWhileIdleClosesTheDialog) {
  CDlgTransfer dialog(ETransferDirection::kUpload, *app_);
  dialog.show();
  // With no transfer running the same button closes the dialog as rejected.
  dialog.CancelButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
