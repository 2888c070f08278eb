// The step property sheet: navigation, pin, Fill, and what marks the
// document modified.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

#include "PageFill.h"
#include "PageGeneral.h"
#include "TrellanUiFixture.h"
#include "appcommon/LocaleInfo.h"
#include "appwidgets/DisablablePropSheet.h"
#include "appwidgets/QtText.h"
#include "support/TempDir.h"
#include "testsupport/child.h"

namespace {

using vek::test::Child;

using namespace vek::trellan;
using vek::test::TrellanUi;

class TrellanStepSheet : public TrellanUi {
 protected:
  // Opens the sheet on a row of the program, as Edit... does.
  CSheetEditStep* Open(int program, int row) {
    if (!Select(program)) return nullptr;
    Page()->SelectOnly(row);
    Page()->OnEditStep();
    return m_App->StepSheet();
  }
};

TEST_F(TrellanStepSheet, BackAndNextWalkTheStepsWithoutMarkingUnchangedOnes) {
  Start();
  for (int i = 1; i <= 3; ++i) AddSteps(1, 1, static_cast<float>(i));
  CSheetEditStep* sheet = Open(1, 1);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->StepNumber(), 2);
  EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Step #2 - Properties"));
  EXPECT_FALSE(sheet->Sheet()->IsTabEnabled(1));  // no Fill for programs 1 to 10

  const struct {
    bool Next;
    int Number;
    bool HasStep;
  } walk[] = {{true, 3, true}, {true, 4, false}, {false, 3, true}, {false, 2, true},
              {false, 1, true}, {false, 1, true}};
  for (const auto& w : walk) {
    w.Next ? sheet->OnNext() : sheet->OnBack();
    EXPECT_EQ(sheet->StepNumber(), w.Number);
    EXPECT_EQ(sheet->Step() != nullptr, w.HasStep);
    EXPECT_EQ(Child<vek::app::CValueEdit>(sheet->General(), "Value")->isEnabled(), w.HasStep);
    EXPECT_EQ(sheet->windowTitle().isEmpty(), !w.HasStep);
  }
  EXPECT_FALSE(Doc().IsModified());  // nothing was changed

  // A typed value goes in with Next and marks the document.
  vek::app::CValueEdit* value = Child<vek::app::CValueEdit>(sheet->General(), "Value");
  value->selectAll();
  QTest::keyClicks(value, QStringLiteral("7"));
  EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
  sheet->OnNext();
  EXPECT_FLOAT_EQ(Program(1).Steps.GetAt(0)->Value, 7.0f);
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(sheet->StepNumber(), 2);

  // An invalid value keeps the sheet on its step.
  Doc().SetModifiedFlag(false);
  value->selectAll();
  QTest::keyClicks(value, QStringLiteral("999"));
  sheet->OnNext();
  EXPECT_EQ(sheet->StepNumber(), 2);
  EXPECT_EQ(m_Prompt.Beeps(), 1);
  EXPECT_FLOAT_EQ(Program(1).Steps.GetAt(1)->Value, 2.0f);
  EXPECT_FALSE(Doc().IsModified());
}

TEST_F(TrellanStepSheet, FieldsEnabledPerProgramAndModel) {
  const struct {
    DWORD ModelType;
    int Program;
    bool Time, Flags, Trig, Fill;
  } cases[] = {{0, 1, true, true, true, false}, {0, 11, false, false, true, true}, {34, 11, true, false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Program);
    Start(c.ModelType);
    if (c.Program != 11) AddSteps(c.Program, 1);
    CSheetEditStep* sheet = Open(c.Program, 0);
    ASSERT_NE(sheet, nullptr);
    CPageGeneral* general = sheet->General();
    EXPECT_EQ(Child<vek::app::CValueEdit>(general, "Hours")->isEnabled(), c.Time);
    EXPECT_EQ(Child<vek::app::CValueEdit>(general, "Seconds")->isEnabled(), c.Time);
    EXPECT_EQ(Child<QCheckBox>(general, "Input")->isEnabled(), c.Flags);
    EXPECT_EQ(Child<QCheckBox>(general, "Ramp")->isEnabled(), c.Flags);
    EXPECT_EQ(Child<QCheckBox>(general, "Pause")->isEnabled(), c.Flags);
    EXPECT_EQ(Child<QCheckBox>(general, "Trig")->isEnabled(), c.Trig);
    EXPECT_EQ(sheet->Sheet()->IsTabEnabled(1), c.Fill);
    EXPECT_EQ(Child<QLabel>(general, "Unit")->text(), QStringLiteral("[A]"));
    EXPECT_EQ(Child<vek::app::CValueEdit>(general, "Seconds")->GetRangeText(),
              vek::app::ToQString(vek::app::CLocaleInfo().ToLocaleNumber(u"0.000 ~ 59.999")));
    m_App.reset();
  }
}

TEST_F(TrellanStepSheet, FillSetsTheRangeWithTheGeneralPagesLimits) {
  Start();
  Program(11).Crange = 1;  // 200 A / 10
  CSheetEditStep* sheet = Open(11, 2);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->Sheet()->SelectTab(1));
  CPageFill* fill = Child<vek::trellan::CPageFill>(sheet, "Fill");
  EXPECT_EQ(Child<vek::app::CValueEdit>(fill, "StartAddress")->text(), QStringLiteral("3"));
  EXPECT_EQ(Child<vek::app::CValueEdit>(fill, "StartValue")->GetRangeText(),
            Child<vek::app::CValueEdit>(sheet->General(), "Value")->GetRangeText());
  EXPECT_EQ(Child<vek::app::CValueEdit>(fill, "EndValue")->GetRangeText(),
            vek::app::ToQString(vek::app::CLocaleInfo().ToLocaleNumber(u"0.0000 ~ 20.0000")));

  Child<vek::app::CValueEdit>(fill, "EndAddress")->SetInt(7);
  Child<vek::app::CValueEdit>(fill, "StartValue")->SetFloat(1.0f);
  Child<vek::app::CValueEdit>(fill, "EndValue")->SetFloat(2.0f);
  ASSERT_TRUE(fill->OnApply());
  const float expected[] = {0.0f, 0.0f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 0.0f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(Program(11).Steps.GetAt(i)->Value, expected[i]) << i + 1;
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(Child<vek::trellan::CStepListModel>(Page(), "StepModel")->index(3, 1).data().toString(),
            vek::app::ToQString(vek::app::CLocaleInfo().ToLocaleNumber(u"1.2500")));

  Child<vek::app::CValueEdit>(fill, "EndValue")->SetFloat(25.0f);  // beyond the divided limit
  EXPECT_FALSE(fill->OnApply());
  EXPECT_EQ(m_Prompt.Beeps(), 1);
  EXPECT_FLOAT_EQ(Program(11).Steps.GetAt(6)->Value, 2.0f);

  // Back and Next after a fill do not put the General page's old value back.
  Child<vek::app::CValueEdit>(fill, "EndValue")->SetFloat(2.0f);
  sheet->OnNext();
  EXPECT_FLOAT_EQ(Program(11).Steps.GetAt(2)->Value, 1.0f);
}

// Apply on the Fill tab writes the General tab's edits too; General edits that
// are out of range keep the sheet on the General tab, saying why.
TEST_F(TrellanStepSheet, ApplyOnTheFillTabKeepsTheGeneralEdits) {
  Start();
  CSheetEditStep* sheet = Open(11, 2);
  ASSERT_NE(sheet, nullptr);
  vek::app::CValueEdit* value = Child<vek::app::CValueEdit>(sheet->General(), "Value");
  value->selectAll();
  QTest::keyClicks(value, QStringLiteral("5"));
  ASSERT_TRUE(sheet->Sheet()->SelectTab(1));
  CPageFill* fill = Child<vek::trellan::CPageFill>(sheet, "Fill");
  Child<vek::app::CValueEdit>(fill, "StartAddress")->SetInt(5);
  Child<vek::app::CValueEdit>(fill, "EndAddress")->SetInt(6);
  Child<vek::app::CValueEdit>(fill, "StartValue")->SetFloat(1.0f);
  Child<vek::app::CValueEdit>(fill, "EndValue")->SetFloat(2.0f);
  sheet->OnApply();
  EXPECT_FLOAT_EQ(Program(11).Steps.GetAt(2)->Value, 5.0f);  // the General tab's edit
  EXPECT_FLOAT_EQ(Program(11).Steps.GetAt(4)->Value, 1.0f);
  EXPECT_FLOAT_EQ(Program(11).Steps.GetAt(5)->Value, 2.0f);
  EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
  EXPECT_EQ(value->text(), vek::test::Shown(u"5.0000"));

  // A changed Fill page is applied from the General tab as well.
  ASSERT_TRUE(sheet->Sheet()->SelectTab(1));
  Child<vek::app::CValueEdit>(fill, "EndValue")->selectAll();
  QTest::keyClicks(Child<vek::app::CValueEdit>(fill, "EndValue"), QStringLiteral("3"));
  ASSERT_TRUE(sheet->Sheet()->SelectTab(0));
  sheet->OnApply();
  EXPECT_FLOAT_EQ(Program(11).Steps.GetAt(5)->Value, 3.0f);

  // Out of range on the General tab: the tab cannot be left, with the reason.
  value->selectAll();
  QTest::keyClicks(value, QStringLiteral("999"));
  EXPECT_FALSE(sheet->Sheet()->SelectTab(1));
  EXPECT_EQ(sheet->Sheet()->GetActiveIndex(), 0);
  EXPECT_EQ(vek::app::StatusReasonText(sheet), QStringLiteral("Value: ") + value->RangeReason());
  EXPECT_FLOAT_EQ(Program(11).Steps.GetAt(2)->Value, 5.0f);
}

TEST_F(TrellanStepSheet, AnUnpinnedSheetClosesWhenTheMainWindowIsActivated) {
  Start();
  AddSteps(1, 2);
  CSheetEditStep* sheet = Open(1, 0);
  ASSERT_NE(sheet, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(sheet->isActiveWindow(), 5000);
  sheet->SetPinned(true);
  Frame()->activateWindow();
  QTRY_VERIFY_WITH_TIMEOUT(Frame()->isActiveWindow(), 5000);
  QApplication::processEvents();
  EXPECT_EQ(m_App->StepSheet(), sheet);  // pinned: stays

  sheet->activateWindow();
  QTRY_VERIFY_WITH_TIMEOUT(sheet->isActiveWindow(), 5000);
  sheet->SetPinned(false);
  Frame()->activateWindow();
  QTRY_VERIFY_WITH_TIMEOUT(m_App->StepSheet() == nullptr, 5000);

  // A tree switch closes even a pinned sheet.
  sheet = Open(1, 1);
  ASSERT_NE(sheet, nullptr);
  sheet->SetPinned(true);
  ASSERT_TRUE(Select(2));
  EXPECT_EQ(m_App->StepSheet(), nullptr);
}

TEST_F(TrellanStepSheet, TheSheetFollowsTheListAndLetsGoOfDeletedSteps) {
  Start();
  for (int i = 1; i <= 4; ++i) AddSteps(1, 1, static_cast<float>(i));
  CSheetEditStep* sheet = Open(1, 3);
  ASSERT_NE(sheet, nullptr);
  Page()->SelectOnly(1);
  EXPECT_EQ(sheet->Step(), Program(1).Steps.GetAt(1));
  Page()->OnDeleteSteps();  // the attached step goes; the sheet moves to what is now row 1
  EXPECT_EQ(sheet->Step(), Program(1).Steps.GetAt(1));
  EXPECT_FLOAT_EQ(Child<vek::app::CValueEdit>(sheet->General(), "Value")->GetFloat(), 3.0f);
}

// The sheet stays on its step when steps are inserted, pasted or deleted
// before it: its caption and Back and Next follow the step's new row. A
// sheet left without a step shows no step's values.
TEST_F(TrellanStepSheet, TheCaptionAndBackAndNextFollowTheAttachedStep) {
  Start();
  for (int i = 1; i <= 4; ++i) AddSteps(1, 1, static_cast<float>(i));
  CSheetEditStep* sheet = Open(1, 1);
  ASSERT_NE(sheet, nullptr);
  sheet->SetPinned(true);
  STEPDATA* attached = Program(1).Steps.GetAt(1);
  const auto expectOn = [&](int number) {
    EXPECT_EQ(sheet->Step(), attached);
    EXPECT_EQ(sheet->StepNumber(), number);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Step #%1 - Properties").arg(number));
  };

  Page()->OnInsertStep();  // before the selected row, the attached step's
  expectOn(3);
  Page()->SelectOnly(0);
  Page()->OnEditCopy();
  Page()->SelectOnly(2);
  attached = sheet->Step();
  Page()->OnPasteInsert();
  expectOn(4);
  sheet->OnBack();  // the row before the step's own
  EXPECT_EQ(sheet->StepNumber(), 3);
  EXPECT_EQ(sheet->Step(), Program(1).Steps.GetAt(2));
  sheet->OnNext();
  expectOn(4);

  // The last step deleted: the end marker is attached, and the sheet shows
  // nothing of the step that went.
  Page()->SelectOnly(Page()->RowCount() - 2);
  Page()->OnDeleteSteps();
  EXPECT_EQ(sheet->Step(), nullptr);
  EXPECT_TRUE(sheet->windowTitle().isEmpty());
  for (const char* name : {"Value", "Hours", "Minutes", "Seconds"}) {
    auto* field = Child<vek::app::CValueEdit>(sheet->General(), name);
    EXPECT_FALSE(field->isEnabled()) << name;
    EXPECT_TRUE(field->text().isEmpty()) << name;
  }
  for (const char* name : {"Input", "Ramp", "Trig", "Pause"})
    EXPECT_FALSE(Child<QCheckBox>(sheet->General(), name)->isChecked()) << name;
}

// A change typed into the sheet and not applied is never dropped without a
// word: moving to another row (pinned) or clicking the main window
// (unpinned) asks whether to apply it, discard it or stay.
TEST_F(TrellanStepSheet, AnUnappliedChangeIsAppliedOrTheUserIsAsked) {
  Start();
  for (int i = 1; i <= 3; ++i) AddSteps(1, 1, static_cast<float>(i));
  const struct {
    const char* Answer;
    vek::app::EPromptResult Result;
    float Stored;   // step 1's value afterwards
    int Attached;   // the sheet's step number afterwards
  } kAnswers[] = {
      {"apply", vek::app::EPromptResult::Yes, 7.0f, 2},
      {"discard", vek::app::EPromptResult::No, 1.0f, 2},
      {"stay", vek::app::EPromptResult::Cancel, 1.0f, 1},
  };
  for (const auto& a : kAnswers) {
    SCOPED_TRACE(a.Answer);
    Program(1).Steps.GetAt(0)->Value = 1.0f;
    CSheetEditStep* sheet = Open(1, 0);
    ASSERT_NE(sheet, nullptr);
    sheet->SetPinned(true);
    auto* value = Child<vek::app::CValueEdit>(sheet->General(), "Value");
    value->selectAll();
    QTest::keyClicks(value, QStringLiteral("7"));
    m_Prompt.Clear();
    m_Prompt.Answer(a.Result);
    auto* list = Child<QTableView>(Page(), "StepList");
    const QRect row1 = list->visualRect(list->model()->index(1, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row1.center());
    ASSERT_EQ(m_Prompt.Shown().size(), 1u);
    EXPECT_EQ(m_Prompt.Shown()[0].Buttons, vek::app::EPromptButtons::YesNoCancel);
    EXPECT_NE(m_Prompt.Shown()[0].Text.find(u"Step #1"), std::u16string::npos);
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(Program(1).Steps.GetAt(0)->Value, a.Stored);
    EXPECT_EQ(sheet->StepNumber(), a.Attached);
    EXPECT_EQ(Page()->FirstSelectedRow(), a.Attached - 1);
    if (a.Result == vek::app::EPromptResult::Cancel) {
      EXPECT_EQ(value->text(), QStringLiteral("7"));
    }
    m_App->CloseStepSheet(false);
  }

  // Unpinned, the main window clicked: asked, applied, closed.
  Program(1).Steps.GetAt(0)->Value = 1.0f;
  CSheetEditStep* sheet = Open(1, 0);
  ASSERT_NE(sheet, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(sheet->isActiveWindow(), 5000);
  auto* value = Child<vek::app::CValueEdit>(sheet->General(), "Value");
  value->selectAll();
  QTest::keyClicks(value, QStringLiteral("5"));
  m_Prompt.Clear();
  m_Prompt.Answer(vek::app::EPromptResult::Yes);
  Frame()->activateWindow();
  QTRY_VERIFY_WITH_TIMEOUT(m_App->StepSheet() == nullptr, 5000);
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_FLOAT_EQ(Program(1).Steps.GetAt(0)->Value, 5.0f);
  EXPECT_TRUE(Doc().IsModified());
}

// The same question before File commands that would pass the change by:
// Save takes it into the file, New asks first and then the document's own
// save question covers it.
TEST_F(TrellanStepSheet, FileCommandsSettleAnUnappliedChangeFirst) {
  Start();
  AddSteps(1, 2, 1.0f);
  vek::test::ScopedTempDir temp{"trellansheetfile"};
  const std::string path = temp.File("saved.tlan");
  Frame()->SetBrowseHook([&](bool) { return path; });
  const auto typeInto = [&](const char* typed) {
    CSheetEditStep* sheet = Open(1, 0);
    ASSERT_NE(sheet, nullptr);
    sheet->SetPinned(true);
    auto* value = Child<vek::app::CValueEdit>(sheet->General(), "Value");
    value->selectAll();
    QTest::keyClicks(value, QString::fromLatin1(typed));
  };

  typeInto("6");
  m_Prompt.Clear();
  m_Prompt.Answer(vek::app::EPromptResult::Yes);
  Frame()->RunCommand(ID_FILE_SAVE);
  ASSERT_GE(m_Prompt.Shown().size(), 1u);
  EXPECT_NE(m_Prompt.Shown()[0].Text.find(u"Step #1"), std::u16string::npos);
  CXmlDocData saved;
  ASSERT_TRUE(saved.ReadPrograms(path));
  EXPECT_FLOAT_EQ(saved.GetProgram(1)->Steps.GetAt(0)->Value, 6.0f);
  EXPECT_FALSE(Doc().IsModified());

  typeInto("8");
  m_Prompt.Clear();
  m_Prompt.Answer(vek::app::EPromptResult::Yes);  // apply the step's change
  m_Prompt.Answer(vek::app::EPromptResult::No);   // and do not save the document
  Frame()->RunCommand(ID_FILE_NEW);
  ASSERT_EQ(m_Prompt.Shown().size(), 2u);
  EXPECT_NE(m_Prompt.Shown()[0].Text.find(u"Step #1"), std::u16string::npos);
  EXPECT_EQ(m_Prompt.Shown()[1].Buttons, vek::app::EPromptButtons::YesNoCancel);  // the save question
  EXPECT_EQ(Program(1).Steps.GetCount(), 0);  // the new document
}

}  // namespace
