// The main window: tree per model, pane switches, the start-up check, the
// command line, the frame's limits and the refusal while a transfer runs.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>

#include "SheetPreferences.h"
#include "TrellanUiFixture.h"
#include "appwidgets/QtText.h"
#include "support/TempDir.h"
#include "testsupport/child.h"
#include "trellan/TrellanMessages.h"

namespace {

using vek::test::Child;

using namespace vek::trellan;
using vek::test::TrellanUi;

// The model type decides which programs the tree offers: type 34 has only the fast one, types 16
// and 17 lack programs 8 to 10, and the others have all eleven.
TEST_F(TrellanUi, TheTreeOffersTheProgramsOfTheStoredModel) {
  const QStringList all{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};
  const QStringList older{"1", "2", "3", "4", "5", "6", "7", "11"};
  const struct {
    DWORD ModelType;
    QStringList Programs;
  } cases[] = {{34, {"11"}}, {16, older}, {17, older}, {0, all}, {33, all}, {36, all}};
  for (const auto& c : cases) {
    Start(c.ModelType);
    ASSERT_TRUE(m_Started);
    EXPECT_EQ(TreePrograms(), c.Programs) << c.ModelType;
    QTreeWidgetItem* root = Frame()->LeftView()->Tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Programs"));
    EXPECT_EQ(Frame()->LeftView()->Tree()->currentItem(), root);  // the root, with the blank form
    EXPECT_EQ(Frame()->ProgSheet(), nullptr);
    // Closes this application before the next Start; the root item fetched above must not be used
    // after this.
    m_App.reset();
  }
}

// Leaving a program saves its page first. If a field is invalid, the save fails and the switch is
// undone, so a program never gets left with unchecked input.
TEST_F(TrellanUi, ASwitchIsRefusedWhileAFieldIsInvalid) {
  Start();
  ASSERT_TRUE(Select(3));
  ASSERT_NE(Page(), nullptr);
  EXPECT_EQ(Page()->GetProgramNumber(), 3);
  // Sets the text directly, so the wrong value is in the field when the switch tries to save the
  // page.
  Child<vek::app::CValueEdit>(Page(), "Loop")->setText(QStringLiteral("0"));  // Loop is 1 to 9999
  EXPECT_FALSE(Select(5));
  EXPECT_EQ(SelectedProgram(), 3);  // the selection snaps back
  EXPECT_EQ(Page()->GetProgramNumber(), 3);
  // The rejected text stays in the field for the user to correct; it is not put back to the stored
  // value.
  EXPECT_EQ(Child<vek::app::CValueEdit>(Page(), "Loop")->text(), QStringLiteral("0"));
  EXPECT_GE(m_Prompt.Beeps(), 1);
  // Going to the root closes the program form, so it has to pass the same check as a change to
  // another program.
  EXPECT_FALSE(Select(0));  // the root too

  Child<vek::app::CValueEdit>(Page(), "Loop")->setText(QStringLiteral("12"));
  EXPECT_TRUE(Select(5));
  EXPECT_EQ(Page()->GetProgramNumber(), 5);
  EXPECT_EQ(Program(3).Loop, 12);  // stored on the way out
  EXPECT_TRUE(Select(0));
  // No program sheet exists while the root is selected; code that uses it must expect null here.
  EXPECT_EQ(Frame()->ProgSheet(), nullptr);
}

// A click on another program while a field is invalid: highlight and current
// item stay on the accepted program, the failing field keeps the focus, and
// the tree's commands act on the program shown.
TEST_F(TrellanUi, ARefusedMouseSwitchLeavesTheAcceptedProgramSelected) {
  Start();
  // The window must be on screen for the click to land on a laid-out item and for the application
  // to report a focus widget.
  Frame()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
  ASSERT_TRUE(Select(3));
  QTreeWidget* tree = Frame()->LeftView()->Tree();
  QTreeWidgetItem* root = tree->topLevelItem(0);
  // Children count from 0 while programs count from 1, so child 2 is program 3 and child 4 is
  // program 5.
  QTreeWidgetItem* three = root->child(2);
  QTreeWidgetItem* five = root->child(4);
  Child<vek::app::CValueEdit>(Page(), "Loop")->setText(QStringLiteral("0"));  // Loop is 1 to 9999
  const QPoint at = tree->visualItemRect(five).center();
  // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not to
  // the tree itself.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
  // Lets events queued by the click run before the result is checked, since the selection could
  // still change in them.
  QApplication::processEvents();
  EXPECT_EQ(tree->currentItem(), three);
  // Qt keeps the current item and the highlighted items separately. Restoring only one would leave
  // the tree showing one program and acting on another.
  EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{three});
  EXPECT_EQ(Page()->GetProgramNumber(), 3);
  EXPECT_EQ(SelectedProgram(), 3);
  EXPECT_EQ(QApplication::focusWidget(), Child<vek::app::CValueEdit>(Page(), "Loop"));
  EXPECT_EQ(Status(), QStringLiteral("Loop: 1 to 9999"));
}

// The answers are queued before Start and used in the order the prompts appear: first the
// registration note, then the question about the model.
TEST_F(TrellanUi, StartupAsksForTheInstrumentWhenNoModelIsStored) {
  m_Prompt.Answer(vek::app::EPromptResult::Ok);  // the registration note
  m_Prompt.Answer(vek::app::EPromptResult::No);
  Start(0, u"");
  ASSERT_TRUE(m_Started);
  // The test's state directory has nothing registered: that is said first,
  // with where and how to register, then the question.
  QTRY_COMPARE_WITH_TIMEOUT(m_Prompt.Shown().size(), 2u, 5000);
  EXPECT_NE(
      m_Prompt.Shown()[0].Text.find(u"The instrument driver QuelmorVek is not registered in the state directory "),
      std::u16string::npos)
      << vek::app::ToQString(m_Prompt.Shown()[0].Text).toStdString();
  EXPECT_NE(m_Prompt.Shown()[0].Text.find(u"vek-register (installed) or make run (source tree)"), std::u16string::npos);
  EXPECT_EQ(m_Prompt.Shown()[0].Icon, vek::app::EPromptIcon::Warning);
  EXPECT_EQ(m_Prompt.Shown()[1].Text, LoadMessage(IDS_MODEL_NOT_DEFINED));
  EXPECT_EQ(m_Prompt.Shown()[1].Buttons, vek::app::EPromptButtons::YesNo);
  EXPECT_TRUE(Frame()->isVisible());
  m_App.reset();

  // Yes opens the preferences, modally.
  m_Prompt.Clear();
  m_Prompt.Answer(vek::app::EPromptResult::Ok);
  m_Prompt.Answer(vek::app::EPromptResult::Yes);
  bool sawPreferences = false;
  QTimer closer;
  // The preferences run modally and hold up the code that opened them, so a timer started
  // beforehand has to find and close the sheet from inside its event loop.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* sheet = qobject_cast<CSheetPreferences*>(QApplication::activeModalWidget())) {
      sawPreferences = true;
      sheet->reject();
    }
  });
  closer.start(10);
  Start(0, u"");
  QTRY_VERIFY_WITH_TIMEOUT(sawPreferences, 5000);
  m_App.reset();

  // A stored model: no question.
  m_Prompt.Clear();
  Start(33, u"6TA");
  // Lets pending timers and events run first. Otherwise the empty list could only mean that a
  // question had not been asked yet.
  QTest::qWait(0);
  QApplication::processEvents();
  EXPECT_TRUE(m_Prompt.Shown().empty());
}

TEST_F(TrellanUi, TheCommandLineOpensADocumentOrEndsOnAnUnreadableOne) {
  vek::test::ScopedTempDir temp("cmdline");
  const std::string missing = temp.File("missing.tlan");
  // A document that cannot be read ends the start: no window is made, and the one message gives
  // the path and, on a second line, the system's reason.
  Start(0, u"6TA", {QString::fromStdString(missing)});
  EXPECT_FALSE(m_Started);
  EXPECT_EQ(Frame(), nullptr);
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_EQ(m_Prompt.Shown()[0].Text, u"The file " + vek::app::FromQString(QString::fromStdString(missing)) +
                                          u" could not be read.\nNo such file or directory.");
  m_App.reset();

  const std::string good = temp.File("good.tlan");
  // Writes a document whose program 2 has the memo "opened", so the check below proves that the
  // content was loaded and not just the title set.
  ASSERT_TRUE(vek::test::WriteDocument(good, 2, u"opened"));
  Start(0, u"6TA", {QString::fromStdString(good)});
  ASSERT_TRUE(m_Started);
  EXPECT_EQ(Program(2).Memo, u"opened");
  EXPECT_TRUE(Frame()->windowTitle().startsWith(QStringLiteral("good.tlan")));
}

TEST_F(TrellanUi, TheFrameKeepsItsMinimumSizeMenusAndAccelerators) {
  Start();
  EXPECT_EQ(Frame()->minimumSize(), QSize(600, 400));
  // Asks for less than the minimum; Qt must hold the window at 600 x 400 or more.
  Frame()->resize(200, 100);
  EXPECT_GE(Frame()->width(), 600);
  EXPECT_GE(Frame()->height(), 400);
  // The [*] is Qt's placeholder for the modified mark. windowTitle returns it as set, so it is
  // part of the expected text.
  EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("Untitled[*] - VEK6T Program Trellan"));
  const struct {
    int Id;
    QKeySequence Keys;
  } accelerators[] = {
      {ID_FILE_NEW, QKeySequence(Qt::CTRL | Qt::Key_N)},        {ID_FILE_OPEN, QKeySequence(Qt::CTRL | Qt::Key_O)},
      {ID_FILE_SAVE, QKeySequence(Qt::CTRL | Qt::Key_S)},       {ID_STEP_COPY, QKeySequence(Qt::CTRL | Qt::Key_C)},
      {ID_PASTE_OVERWRITE, QKeySequence(Qt::CTRL | Qt::Key_V)}, {ID_PASTE_INSERT, QKeySequence(Qt::CTRL | Qt::Key_E)},
      {ID_PREFERENCES, QKeySequence(Qt::CTRL | Qt::Key_Comma)}, {ID_NEXT_PANE, QKeySequence(Qt::Key_F6)},
      {ID_PREV_PANE, QKeySequence(Qt::SHIFT | Qt::Key_F6)},
  };
  for (const auto& a : accelerators) EXPECT_EQ(Frame()->Action(a.Id)->shortcut(), a.Keys) << a.Id;
  EXPECT_EQ(Frame()->Action(ID_IMPORT_RILLO)->statusTip(),
            QStringLiteral("Import program data created by Rillo software"));
  EXPECT_EQ(Frame()->Action(ID_IMPORT_RILLO)->toolTip(), QStringLiteral("Import Rillo Data"));
  // No program: the step commands are off.
  EXPECT_FALSE(Frame()->RunCommand(ID_STEP_COPY));
  EXPECT_FALSE(Frame()->RunCommand(ID_STEP_PROPERTIES));
}

// At 600 x 400 the program form shows every label and the memo's 11
// characters whole.
TEST_F(TrellanUi, AtTheMinimumSizeNothingOfTheProgramFormIsCut) {
  Start();
  Frame()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
  // Shrinks the window only after it is exposed, so the checks below see a real layout at the
  // smallest size.
  Frame()->resize(Frame()->minimumSize());
  // A normal and the fast program are both tried, because they enable different fields in the same
  // form.
  for (int program : {3, 11}) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(Select(program));
    QApplication::processEvents();
    EXPECT_EQ(Frame()->size(), QSize(600, 400));
    CPageEdit* page = Page();
    // A label's size hint is the room its text needs, so a smaller width would mean cut text.
    // Hidden labels are skipped, as their geometry need not be up to date.
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (!label->isVisible()) continue;
      EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
    for (QWidget* field : page->findChildren<QWidget*>()) {
      if (!field->isVisible() || !qobject_cast<QLineEdit*>(field)) continue;
      EXPECT_GE(field->width(), field->minimumSizeHint().width()) << field->metaObject()->className();
    }
    const QFontMetrics metrics = Child<vek::trellan::CMemoTextbox>(page, "Memo")->fontMetrics();
    EXPECT_GE(Child<vek::trellan::CMemoTextbox>(page, "Memo")->width(),
              metrics.horizontalAdvance(QStringLiteral("Ramp test 1")) + 8);
    // Eleven of the widest characters, the cursor after them: the first is
    // still at the field's left edge (nothing scrolled out), and the field
    // ends before the Mode label begins.
    auto* memo = Child<vek::trellan::CMemoTextbox>(page, "Memo");
    // The Mode label is found through its buddy, the field it belongs to, so the test does not
    // depend on the label's text.
    auto* mode = Child<QWidget>(page, "Mode");
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (label->buddy() == mode) {
        EXPECT_LT(memo->geometry().right(), label->geometry().left());
      }
    }
    for (const char* text : {"MWMWMWMWMWM", "WWWWWWWWWWW", "@@@@@@@@@@@", "Ramp test 1"}) {
      memo->setText(QString::fromLatin1(text));
      // Position 11 is behind the last character. If the text did not fit, the field would scroll
      // to show the cursor and push the first character out on the left.
      memo->setCursorPosition(11);
      QApplication::processEvents();
      const QRect cursor = memo->inputMethodQuery(Qt::ImCursorRectangle).toRect();
      // A point 4 pixels from the left edge must still map to position 0. In a scrolled field it
      // would fall on a later character.
      EXPECT_EQ(memo->cursorPositionAt(QPoint(4, memo->height() / 2)), 0) << text;
      EXPECT_LE(cursor.right(), memo->width()) << text;
    }
  }
}

// While a transfer runs, the programs must not be replaced or switched. Each attempt has to be
// refused with the same message and before it does any work.
TEST_F(TrellanUi, ARunningTransferRefusesSwitchesAndReplacingCommands) {
  Start();
  ASSERT_TRUE(Select(3));
  // Counts the calls of both browse hooks. They return an empty path, as a cancelled dialog would,
  // so no real file dialog opens even if a command gets that far.
  int browsed = 0;
  Frame()->SetBrowseHook([&](bool) {
    ++browsed;
    return std::string();
  });
  Frame()->LeftView()->SetRilloBrowseHook([&] {
    ++browsed;
    return QString();
  });
  // Only the document's flag is set; no transfer takes place. The frame has to go by this flag
  // alone.
  Doc().SetTransferRunning(true);
  EXPECT_FALSE(Select(5));
  EXPECT_EQ(SelectedProgram(), 3);
  for (int id : {int{ID_FILE_NEW}, int{ID_FILE_OPEN}, int{ID_IMPORT_RILLO}, int{ID_COPY_PROGRAM}})
    Frame()->RunCommand(id);
  EXPECT_FALSE(Frame()->close());
  EXPECT_EQ(browsed, 0);  // refused before any file is asked for
  // One refused switch, four commands and one refused close make six messages.
  ASSERT_EQ(m_Prompt.Shown().size(), 6u);
  for (const auto& shown : m_Prompt.Shown()) EXPECT_EQ(shown.Text, LoadMessage(IDS_TRANSFER_RUNNING));
  Doc().SetTransferRunning(false);
  // Clearing the flag is enough to allow the same switch again; the refusals have left nothing
  // blocked.
  EXPECT_TRUE(Select(5));
}

}  // namespace
