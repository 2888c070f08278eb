// The Edit page: field and column rules per program and model, limits and
// units, the memo, the step limits and the clipboard commands.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "TrellanUiFixture.h"
#include "appcommon/LocaleInfo.h"
#include "appwidgets/ComboDisabled.h"
#include "appwidgets/DisablablePropSheet.h"
#include "appwidgets/QtText.h"
#include "testsupport/child.h"
#include "trellan/EditRules.h"

namespace {

using vek::test::Child;

using namespace vek::trellan;
using vek::test::Shown;
using vek::test::TrellanUi;

// Reads the text through the model's default display role, so the tests compare what the table
// shows, not the stored step. Rows count from 0, so row 0 holds step 1.
QString Cell(CPageEdit* page, int row, int column) {
  return Child<vek::trellan::CStepListModel>(page, "StepModel")->index(row, column).data().toString();
}

// Each case starts the application anew with its own model type, selects one program and compares
// the whole form with the table. Program 3 stands for the normal programs, and program 11 is the
// fast one, checked under two model types.
TEST_F(TrellanUi, FieldsAndColumnsFollowTheProgramAndTheModel) {
  const struct {
    DWORD ModelType;
    int Program;
    bool Chain, InsertDelete, TimeSliceEnd, Ranges;
    QStringList Modes;
    int Rows;
    // An empty Time marks a case without step rows to read. LastRow is the step column of the
    // bottom row: the end mark of an empty normal program, or the number 1024 in the fast one.
    QString Time, Input, LastRow;
    int EndMax;
  } cases[] = {
      {0, 3, true, true, false, true, {"NCC", "NCR", "NCV", "NCP"}, 1, "", "", "(eos)", 1024},
      {0, 11, false, false, true, true, {"FCC", "FCR"}, 1024, "N/A", "N/A", "1024", 1024},
      {34, 11, false, false, true, false, {"FCC", "FCR"}, 1024, "0:0:0.000", "N/A", "1024", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Program);
    Start(c.ModelType);
    ASSERT_TRUE(Select(c.Program));
    CPageEdit* page = Page();
    EXPECT_EQ(Child<vek::app::CValueEdit>(page, "Chain")->isEnabled(), c.Chain);
    EXPECT_EQ(Child<QPushButton>(page, "InsertButton")->isEnabled(), c.InsertDelete);
    EXPECT_EQ(Child<QPushButton>(page, "DeleteButton")->isEnabled(), c.InsertDelete);
    EXPECT_EQ(Child<vek::app::CValueEdit>(page, "TimeSlice")->isEnabled(), c.TimeSliceEnd);
    EXPECT_EQ(Child<vek::app::CValueEdit>(page, "EndAddress")->isEnabled(), c.TimeSliceEnd);
    EXPECT_EQ(Child<vek::app::CComboDisabled>(page, "CRange")->isEnabled(), c.Ranges);
    EXPECT_EQ(Child<vek::app::CComboDisabled>(page, "VRange")->isEnabled(), c.Ranges);
    QStringList modes;
    for (int i = 0; i < Child<vek::app::CComboDisabled>(page, "Mode")->count(); ++i)
      modes << Child<vek::app::CComboDisabled>(page, "Mode")->itemText(i);
    EXPECT_EQ(modes, c.Modes);
    EXPECT_EQ(page->RowCount(), c.Rows);
    // With 1024 rows this reads row 1023, which shows "1024". With a single row it reads row 0,
    // which is the end mark itself.
    EXPECT_EQ(Cell(page, c.Rows - 1, kColStep), c.LastRow);
    if (!c.Time.isEmpty()) {
      EXPECT_EQ(Cell(page, 0, kColTime), c.Time);
      EXPECT_EQ(Cell(page, 0, kColInput), c.Input);
      EXPECT_EQ(Cell(page, 0, kColPause), QStringLiteral("N/A"));
      EXPECT_EQ(Cell(page, 0, kColTrig), QStringLiteral("off"));
    }
    // The range is checked for program 3 as well, where the field is disabled: the limits are set
    // whether or not the user can edit them.
    EXPECT_EQ(Child<vek::app::CValueEdit>(page, "EndAddress")->GetRangeText(), QStringLiteral("1 ~ %1").arg(c.EndMax));
    EXPECT_FALSE(Child<vek::app::CComboDisabled>(page, "VRange")->IsItemEnabled(1));  // MEDium
    QTableView* list = Child<QTableView>(page, "StepList");
    // At least the table's widths; wider where the title needs it.
    for (int column = 0; column < kColCount; ++column)
      EXPECT_GE(list->columnWidth(column), StepColumn(column).Width) << column;
    // Ends this case's application before the next Start. The page and list pointers belong to
    // this pass and are fetched again in the next one.
    m_App.reset();
  }
}

// The value 16 is chosen to fit the first limit of 20 and the later 150 but not 15, so changing
// the voltage range alone makes the same step invalid and then valid again.
TEST_F(TrellanUi, LimitsFollowModeAndRangeWithTheirUnits) {
  Start();
  // Set before the program is selected, so the page already loads with this range.
  Program(3).Crange = 1;
  AddSteps(3, 1, 16.0f);
  ASSERT_TRUE(Select(3));
  CPageEdit* page = Page();
  EXPECT_EQ(Child<QLabel>(page, "UnitLabel")->text(), QStringLiteral("[A]"));
  EXPECT_EQ(Child<vek::app::CValueEdit>(page, "LastValue")->GetRangeText(), Shown(u"0.0000 ~ 20.0000"));  // 200 A / 10

  // The index counts in the mode list NCC, NCR, NCV, NCP, so 2 is NCV. The unit and the limits
  // must change with the choice itself, without a save in between.
  Child<vek::app::CComboDisabled>(page, "Mode")->ChooseItem(2);  // NCV, voltage range HIGH
  EXPECT_EQ(Child<QLabel>(page, "UnitLabel")->text(), QStringLiteral("[V]"));
  EXPECT_EQ(Child<vek::app::CValueEdit>(page, "LastValue")->GetRangeText(), Shown(u"0.0000 ~ 150.0000"));
  Child<vek::app::CComboDisabled>(page, "VRange")->ChooseItem(0);  // LOW: / 10, stored at once
  // No save has run since the choice, so the combo box writes the range to the program directly,
  // unlike the mode, which is checked after the save below.
  EXPECT_EQ(Program(3).Vrange, 0);
  EXPECT_EQ(Child<vek::app::CValueEdit>(page, "LastValue")->GetRangeText(), Shown(u"0.0000 ~ 15.0000"));
  EXPECT_TRUE(Doc().IsModified());

  // The step of 16 V is beyond 15 V: saving stops on its row with a beep.
  EXPECT_FALSE(page->SaveAndValidate());
  EXPECT_EQ(m_Prompt.Beeps(), 1);
  EXPECT_EQ(page->SelectedRows(), std::vector<int>{0});
  EXPECT_EQ(Program(3).Mode, u"NCV");  // the program fields are written before the step check
  // Index 2 is HIGH again. The limit returns to 150, the step of 16 fits, and the same save now
  // passes.
  Child<vek::app::CComboDisabled>(page, "VRange")->ChooseItem(2);
  EXPECT_TRUE(page->SaveAndValidate());

  // Index 3 is NCP, measured in watts, and index 1 below is NCR, measured in siemens.
  Child<vek::app::CComboDisabled>(page, "Mode")->ChooseItem(3);
  EXPECT_EQ(Child<QLabel>(page, "UnitLabel")->text(), QStringLiteral("[W]"));
  Child<vek::app::CComboDisabled>(page, "Mode")->ChooseItem(1);
  EXPECT_EQ(Child<QLabel>(page, "UnitLabel")->text(), QStringLiteral("[S]"));
}

// Typing goes through real key events, so the field's handling of the decimal key takes part. The
// stored number must come out the same whatever separator the user's locale shows.
TEST_F(TrellanUi, NumbersAreTypedWithTheUsersSeparators) {
  Start();
  ASSERT_TRUE(Select(3));
  vek::app::CValueEdit* last = Child<vek::app::CValueEdit>(Page(), "LastValue");
  // Selects the old text so that the typed keys replace it instead of being added to it.
  last->selectAll();
  QTest::keyClicks(last, QStringLiteral("12.5"));  // the point key gives the user's decimal
  EXPECT_EQ(last->text(), Shown(u"12.5"));
  ASSERT_TRUE(Page()->SaveAndValidate());
  EXPECT_FLOAT_EQ(Program(3).LastValue, 12.5f);
  EXPECT_TRUE(Doc().IsModified());
  ASSERT_TRUE(Select(11));
  vek::app::CValueEdit* slice = Child<vek::app::CValueEdit>(Page(), "TimeSlice");
  slice->selectAll();
  // The field works in milliseconds and the program stores seconds, so 2.5 typed here is saved as
  // 0.0025.
  QTest::keyClicks(slice, QStringLiteral("2.5"));  // milliseconds
  ASSERT_TRUE(Page()->SaveAndValidate());
  EXPECT_FLOAT_EQ(Program(11).TimeSlice, 0.0025f);
}

// Two checks guard the memo. Single keys are refused as they are typed, but setText bypasses the
// key handling, so the save has to test the whole text again.
TEST_F(TrellanUi, TheMemoIsCheckedOnKeysAndAgainOnSave) {
  Start();
  ASSERT_TRUE(Select(2));
  CMemoTextbox* memo = Child<vek::trellan::CMemoTextbox>(Page(), "Memo");
  memo->setFocus();
  // Of the five keys the quote and the semicolon are refused, which leaves "abc" and gives the two
  // beeps counted below.
  QTest::keyClicks(memo, QStringLiteral("a\"b;c"));
  EXPECT_EQ(memo->text(), QStringLiteral("abc"));
  EXPECT_EQ(m_Prompt.Beeps(), 2);  // refused, each with its reason
  EXPECT_TRUE(Doc().IsModified());

  // Eleven characters are the longest memo that saves and twelve are refused. A semicolon, a tab
  // and a letter outside ASCII are refused at any length, while an empty memo is valid.
  const struct {
    const char* Text;
    bool Saves;
  } cases[] = {{"pasted;text", false}, {"tab\there", false}, {"12345678901", true},
               {"123456789012", false}, {"caf\xc3\xa9", false}, {"", true}};
  for (const auto& c : cases) {
    memo->setText(QString::fromUtf8(c.Text));  // as a paste would put it there
    // Taken anew in each pass because a successful save changes it. After the eleven digits are
    // stored, the two refused texts that follow must leave those digits in place.
    const std::u16string before = Program(2).Memo;
    EXPECT_EQ(Page()->SaveAndValidate(), c.Saves) << c.Text;
    EXPECT_EQ(Program(2).Memo, c.Saves ? vek::app::FromQString(memo->text()) : before) << c.Text;
  }
}

// The range check applies to enabled fields only. Without that exception program 1, whose end
// address is 0, could never be saved or left.
TEST_F(TrellanUi, ADisabledFieldOutOfRangeIsLeftAsItIs) {
  Start(0);
  ASSERT_TRUE(Select(1));
  ASSERT_EQ(Program(1).EndAdrs, 0);  // out of 1..1024, but disabled for program 1
  EXPECT_TRUE(Page()->SaveAndValidate());
  EXPECT_EQ(Program(1).EndAdrs, 0);
  EXPECT_EQ(m_Prompt.Beeps(), 0);
  m_App.reset();

  // Under this model type the end address is enabled for program 11 and its limit is 255. The
  // value the program starts with is out of that range, so the save fails and puts the focus on
  // the field.
  Start(34);
  ASSERT_TRUE(Select(11));
  EXPECT_FALSE(Page()->SaveAndValidate());
  EXPECT_EQ(Page()->focusWidget(), Child<vek::app::CValueEdit>(Page(), "EndAddress"));
  Child<vek::app::CValueEdit>(Page(), "EndAddress")->SetInt(255);
  EXPECT_TRUE(Page()->SaveAndValidate());
  EXPECT_EQ(Program(11).EndAdrs, 255);
}

// Programs 1 to 10 share one budget of 256 steps. With 254 in program 1, program 2 has room for
// two, and both inserting and pasting must stop there.
TEST_F(TrellanUi, InsertAndPasteStopAtTheSharedStepLimit) {
  Start();
  AddSteps(1, 254, 1.0f);
  ASSERT_TRUE(Select(2));
  CPageEdit* page = Page();
  page->OnInsertStep();
  page->OnInsertStep();
  EXPECT_EQ(Program(2).Steps.GetCount(), 2);
  EXPECT_EQ(m_Prompt.Beeps(), 0);
  page->OnInsertStep();  // 256 together: refused with a beep
  EXPECT_EQ(Program(2).Steps.GetCount(), 2);
  EXPECT_EQ(m_Prompt.Beeps(), 1);
  // Two steps and the end row make three rows; the refused insert has added none.
  EXPECT_EQ(page->RowCount(), 3);

  // Two steps on the clipboard, room for one: Paste As Insert stops after it.
  page->SelectOnly(0);
  // Adds row 1 to the selection. The Select flag without Clear keeps row 0 selected, so the copy
  // takes both steps.
  Child<QTableView>(page, "StepList")
      ->selectionModel()
      ->select(Child<vek::trellan::CStepListModel>(page, "StepModel")->index(1, 0),
               QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_TRUE(Frame()->RunCommand(ID_STEP_COPY));
  EXPECT_EQ(Doc().Clipboard().GetCount(), 2);
  page->SelectOnly(0);
  // Brings the total down to 255, which leaves room for exactly one of the two copied steps.
  page->OnDeleteSteps();
  EXPECT_EQ(Program(2).Steps.GetCount(), 1);
  page->SelectOnly(0);
  // The command counts as run even though the second step no longer fits. The limit shows in the
  // count of 256 and in the second beep, not in the return value.
  ASSERT_TRUE(Frame()->RunCommand(ID_PASTE_INSERT));
  EXPECT_EQ(Program(2).Steps.GetCount(), 2);
  EXPECT_EQ(Doc().Data().GetNspStepCount(), kNspStepBudget);
  EXPECT_EQ(m_Prompt.Beeps(), 2);
  EXPECT_EQ(page->RowCount(), 3);

  // Paste As Overwrite needs a row that is not the last; not from the other kind.
  page->SelectOnly(2);
  // Row 2 is the end row below the two steps, so there is no step to overwrite.
  EXPECT_FALSE(Frame()->RunCommand(ID_PASTE_OVERWRITE));
  page->SelectOnly(0);
  // Row 0 holds a step, so overwriting is available although the budget is full.
  EXPECT_TRUE(Frame()->RunCommand(ID_PASTE_OVERWRITE));
  // Marks the clipboard as holding fast steps. Program 2 is a normal program, so both paste
  // commands must be off whatever row is selected.
  Doc().Clipboard().Fast = 1;
  EXPECT_FALSE(Frame()->RunCommand(ID_PASTE_OVERWRITE));
  EXPECT_FALSE(Frame()->RunCommand(ID_PASTE_INSERT));
}

TEST_F(TrellanUi, PasteAsInsertPutsTheStepsAtTheSelectedRowInOrder) {
  Start();
  // Gives each step its own number as value, so the order after the paste can be read from the
  // values alone.
  for (int i = 1; i <= 6; ++i) AddSteps(4, 1, static_cast<float>(i));
  ASSERT_TRUE(Select(4));
  CPageEdit* page = Page();
  page->SelectOnly(0);
  // Extends the selection to rows 0, 1 and 2, so that the steps with values 1, 2 and 3 are copied.
  for (int row : {1, 2})
    Child<QTableView>(page, "StepList")
        ->selectionModel()
        ->select(Child<vek::trellan::CStepListModel>(page, "StepModel")->index(row, 0),
                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  page->OnEditCopy();
  page->SelectOnly(4);  // step 5
  page->OnPasteInsert();
  std::vector<float> values;
  for (int i = 0; i < Program(4).Steps.GetCount(); ++i) values.push_back(Program(4).Steps.GetAt(i)->Value);
  EXPECT_EQ(values, (std::vector<float>{1, 2, 3, 4, 1, 2, 3, 5, 6}));
  EXPECT_EQ(Cell(page, 7, kColValue), Shown(u"5.0000"));  // the former step 5 is step 8
  // The three steps go in before row 4, which moves the step of value 5 to row 4 + 3 = 7. The
  // selection must move with it.
  EXPECT_EQ(page->SelectedRows(), std::vector<int>{7});   // the selection stays on that step
}

TEST_F(TrellanUi, StepCommandsAreOffOnTheTransferTab) {
  Start();
  AddSteps(5, 2);
  ASSERT_TRUE(Select(5));
  Page()->SelectOnly(0);
  // Run once on the Edit tab first, to prove that the selected row enables the command and that
  // the tab change alone turns it off.
  EXPECT_TRUE(Frame()->RunCommand(ID_STEP_COPY));
  ASSERT_TRUE(Frame()->ProgSheet()->Sheet()->SelectTab(1));
  for (ECommand id : {ID_STEP_COPY, ID_PASTE_OVERWRITE, ID_PASTE_INSERT, ID_STEP_PROPERTIES})
    EXPECT_FALSE(Frame()->RunCommand(id)) << id;
}

}  // namespace
