// The setup-memory tool's windows on the offscreen platform: the tree and
// the memory form, Copy and Paste As Overwrite, the File commands and help.
#include <gtest/gtest.h>

#include "CobbetUiFixture.h"

#include <QAction>
#include <QApplication>
#include <QTreeWidget>
#include <filesystem>

#include "appwidgets/FormBlank.h"
#include "appwidgets/HelpWindow.h"
#include "support/RelativeNames.h"
#include "support/TempDir.h"

namespace {

using vek::test::CobbetWindows;

// Nothing is selected by the test itself: what it sees is the state InitInstance leaves. The child
// texts are the plain memory numbers, and the other tests pass these same texts to Select.
TEST_F(CobbetWindows, StartUpShowsTheTreeWithTheRootSelectedAndTheBlankForm) {
  QTreeWidget* tree = frame_->LeftView()->Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0), QStringLiteral("Memories"));
  ASSERT_EQ(root->childCount(), 100);
  EXPECT_EQ(root->child(0)->text(0), QStringLiteral("0"));
  EXPECT_EQ(root->child(99)->text(0), QStringLiteral("99"));
  EXPECT_EQ(tree->currentItem(), root);
  EXPECT_NE(qobject_cast<vek::app::CFormBlank*>(frame_->RightView()), nullptr);
  // The command states are worked out on request, so they are brought up to date for the root
  // before they are read.
  frame_->UpdateCommandStates();
  EXPECT_FALSE(frame_->Action(vek::cobbet::ID_EDIT_COPY)->isEnabled());
  EXPECT_FALSE(frame_->Action(vek::cobbet::ID_PASTE_OVERWRITE)->isEnabled());
  EXPECT_FALSE(frame_->Action(vek::cobbet::ID_PREFERENCES)->isEnabled());
  EXPECT_EQ(frame_->minimumSize(), QSize(300, 200));
  // The [*] is Qt's placeholder for the modified mark. windowTitle() returns it as set, so it
  // stands in the expected text whether or not the document is modified.
  EXPECT_EQ(frame_->windowTitle(), QStringLiteral("Untitled[*] - VEK6T Cobbet"));
}

TEST_F(CobbetWindows, MemoryFormShowsTheRecordInTheUsersSeparators) {
  // The values are written straight into the record before the memory is selected, so the form
  // picks them up when it is filled.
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
      {0, 0, "Default"}, {2, 1, ""},        {3, 1, "CC"}, {4, 1, "HIGH"}, {5, 1, "HIGH"},        {6, 3, "Action"},
      {7, 1, "12,5000"}, {7, 3, "TRIP"},    {9, 3, "-"},  {10, 2, "-"},   {14, 1, "0"},          {15, 1, "0"},
      {21, 2, "MEDium"}, {22, 1, "0,0000"}, {24, 2, "-"}, {29, 2, "-"},   {34, 0, "Voltage[V]"}, {35, 3, "0,0000"},
  };
  // Row 7, column 1 is Curr: the 12.5 set above must read "12,5000", with the locale's comma and
  // four decimals.
  for (const Case& c : cases) EXPECT_EQ(Cell(c.row, c.column), QString::fromUtf8(c.text)) << c.row << "," << c.column;
}

TEST_F(CobbetWindows, CopyOfMemoryThreeOverSevenShowsTheNewValuesAndMarksTheDocument) {
  Memory(3) = vek::test::DistinctMemory(3);
  Select(QStringLiteral("3"));
  frame_->UpdateCommandStates();
  // A memory is selected, but nothing has been copied yet, so there is nothing to paste.
  EXPECT_FALSE(frame_->Action(vek::cobbet::ID_PASTE_OVERWRITE)->isEnabled());
  ASSERT_TRUE(frame_->RunCommand(vek::cobbet::ID_EDIT_COPY));
  Select(QStringLiteral("7"));
  ASSERT_TRUE(frame_->RunCommand(vek::cobbet::ID_PASTE_OVERWRITE));
  EXPECT_TRUE(vek::test::SameMemory(Memory(7), vek::test::DistinctMemory(3)));
  // Memory 7 was already on the form when the paste ran and is not selected again, so these cells
  // prove that the paste itself refreshes the form.
  EXPECT_EQ(Cell(2, 1), QStringLiteral("Memory 3"));
  EXPECT_EQ(Cell(7, 1), QStringLiteral("3,5000"));
  EXPECT_TRUE(app_->GetDocument().IsModified());
  EXPECT_TRUE(frame_->isWindowModified());
  // On the root nothing is copied or pasted.
  Select(QStringLiteral("Memories"));
  // Memory 3 was copied earlier, yet the command is refused, because the root is no memory to
  // paste over.
  EXPECT_FALSE(frame_->RunCommand(vek::cobbet::ID_PASTE_OVERWRITE));
}

TEST_F(CobbetWindows, FileCommandsGoThroughTheDialogsAndRefreshTheForm) {
  vek::test::ScopedTempDir dir("cobbetui-");
  const std::string path = dir.File("set.cbet");
  // The hook takes the place of the file dialog and gives the same path for saving and for
  // opening, so Open reads back what Save wrote.
  frame_->SetBrowseHook([&](bool) { return path; });
  Memory(5).Curr = 2.25f;
  // A plain write to a field cannot mark the document, so the flag is set by hand. That New asks
  // nothing further down shows that saving cleared it.
  app_->GetDocument().SetModifiedFlag(true);
  ASSERT_TRUE(frame_->RunCommand(vek::cobbet::ID_FILE_SAVE));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(frame_->windowTitle(), QStringLiteral("set.cbet[*] - VEK6T Cobbet"));

  prompt_.Answer(vek::app::EPromptResult::No);
  // Memory 5 stays selected through New and Open. Its current must go to 0,0000 and back to 2,2500
  // without another Select, which it does only if both commands refresh the form.
  Select(QStringLiteral("5"));
  ASSERT_TRUE(frame_->RunCommand(vek::cobbet::ID_FILE_NEW));
  EXPECT_TRUE(prompt_.Shown().empty());  // not modified: no question
  EXPECT_EQ(Cell(7, 1), QStringLiteral("0,0000"));
  ASSERT_TRUE(frame_->RunCommand(vek::cobbet::ID_FILE_OPEN));
  EXPECT_EQ(Cell(7, 1), QStringLiteral("2,2500"));
}

TEST_F(CobbetWindows, HelpIndexAndF1OpenTheHelpAtContextThree) {
  for (vek::app::EFrameCommand command : {vek::cobbet::ID_HELP_INDEX, vek::cobbet::ID_HELP}) {
    ASSERT_TRUE(frame_->RunCommand(command));
    vek::app::CHelpWindow* help = nullptr;
    // The help is a top-level window, so it is looked for by its class among the application's
    // windows and not among the frame's children.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<vek::app::CHelpWindow*>(widget)) help = window;
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->CurrentPage().endsWith(QStringLiteral("context-3.html"))) << help->CurrentPage().toStdString();
    EXPECT_TRUE(prompt_.Shown().empty());
    help->close();
  }
}

// A document named on the command line relative to the working folder is
// opened and shown by its full path, and so is one that cannot be read.
TEST_F(CobbetWindows, ADocumentNamedRelativelyIsShownByItsFullPath) {
  vek::test::ScopedTempDir dir("cobbetstart-");
  // The fixture's own program writes the file the relative names will lead to.
  ASSERT_TRUE(app_->GetDocument().OnSaveDocument(dir.File("bench.cbet")));
  // The first program ends before others are started in the loop. From here on frame_ points to a
  // destroyed window and must not be used.
  app_.reset();
  vek::test::ForEachRelativeName(dir, "bench.cbet", "missing.cbet", [&](const vek::test::RelativeName& name) {
    // The recorder is shared by the passes, so it is emptied to let the count of one message below
    // hold for this name alone.
    prompt_.Clear();
    auto app = std::make_unique<vek::cobbet::CCobbetApp>();
    // Opening the named document is part of the start, so each name gets a fresh program, and
    // InitInstance returns false when the file cannot be read.
    EXPECT_EQ(app->InitInstance({QString::fromStdString(name.typed)}), name.opens);
    if (name.opens) {
      EXPECT_EQ(app->GetDocument().GetPathName(), name.full);
      EXPECT_EQ(app->MainFrame()->windowTitle().toStdString(), "bench.cbet[*] - VEK6T Cobbet");
    } else {
      ASSERT_EQ(prompt_.Shown().size(), 1u);
      EXPECT_TRUE(prompt_.Shown()[0].Text.starts_with(
          vek::com::Utf8ToUtf16("The file " + name.full + " could not be read.")))
          << vek::com::Utf16ToUtf8(prompt_.Shown()[0].Text);
    }
  });
}

}  // namespace
