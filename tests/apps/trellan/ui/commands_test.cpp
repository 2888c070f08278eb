// Copy Program, the file commands through the main window and the Rillo
// import: what they change, what they ask, and that no window keeps a step
// of programs they replace.
#include <QComboBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "CopyProgDlg.h"
#include "PageGeneral.h"
#include "TrellanUiFixture.h"
#include "appwidgets/QtText.h"
#include "support/TempDir.h"
#include "testsupport/child.h"
#include "trellan/TrellanMessages.h"

namespace {

using vek::test::Child;

using namespace vek::trellan;
using vek::app::EPromptResult;
using vek::test::TrellanUi;

class TrellanCommands : public TrellanUi {
 protected:
  std::string Rillo(const std::string& name, const std::string& text) {
    const std::string path = m_Temp.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  CSheetEditStep* OpenSheet(int row) {
    Page()->SelectOnly(row);
    Page()->OnEditStep();
    return m_App->StepSheet();
  }

  vek::test::ScopedTempDir m_Temp{"trellancmd"};
};

TEST_F(TrellanCommands, CopyProgramThreeToFiveRefreshesTheShownProgram) {
  Start();
  AddSteps(3, 4, 7.0f);
  AddSteps(5, 2, 1.0f);
  Program(3).Memo = u"three";
  Program(3).Mode = u"NCV";
  ASSERT_TRUE(Select(5));
  CSheetEditStep* sheet = OpenSheet(0);  // attached to a step that the copy replaces
  ASSERT_NE(sheet, nullptr);

  CCopyProgDlg dialog(*m_App, Frame()->LeftView()->GetSelectedProgramNumber(), Frame());
  EXPECT_EQ(Child<QComboBox>(&dialog, "FromList")->currentText(), QStringLiteral("5"));
  EXPECT_EQ(Child<QComboBox>(&dialog, "ToList")->currentText(), QStringLiteral("5"));
  EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
  const struct {
    int From, To;
    bool Enabled;
  } choices[] = {{11, 5, false}, {3, 11, false}, {3, 5, true}};
  for (const auto& c : choices) {
    Child<QComboBox>(&dialog, "FromList")->setCurrentIndex(c.From - 1);
    Child<QComboBox>(&dialog, "ToList")->setCurrentIndex(c.To - 1);
    EXPECT_EQ(dialog.ApplyButton()->isEnabled(), c.Enabled) << c.From << "->" << c.To;
  }
  dialog.OnApply();
  EXPECT_EQ(m_App->StepSheet(), nullptr);  // closed before the steps went
  EXPECT_EQ(Program(5).Number, 5);
  EXPECT_EQ(Program(5).Memo, u"three");
  EXPECT_EQ(Program(5).Steps.GetCount(), 4);
  EXPECT_EQ(Page()->RowCount(), 5);
  EXPECT_EQ(Page()->Memo()->text(), QStringLiteral("three"));
  EXPECT_EQ(Page()->CurrentModeText(), QStringLiteral("NCV"));
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_TRUE(dialog.ApplyButton()->isEnabled());  // the dialog stays for more copies

  // A copy that would take programs 1 to 10 past 256 steps is refused.
  AddSteps(4, 248);
  Child<QComboBox>(&dialog, "ToList")->setCurrentIndex(5);  // program 6, empty
  dialog.OnApply();
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_EQ(m_Prompt.Shown()[0].Text, LoadMessage(IDS_COPY_OVER_BUDGET));
  EXPECT_EQ(Program(6).Steps.GetCount(), 0);
}

TEST_F(TrellanCommands, NewOpenAndSaveThroughTheWindow) {
  Start();
  const std::string path = m_Temp.File("doc.tlan");
  Frame()->SetBrowseHook([&](bool) { return path; });
  AddSteps(2, 3, 1.0f);
  ASSERT_TRUE(Select(2));
  QTest::keyClicks(Page()->Memo(), QStringLiteral("kept"));
  EXPECT_TRUE(Frame()->isWindowModified());

  // Cancel: nothing changes.
  m_Prompt.Answer(EPromptResult::Cancel);
  Frame()->RunCommand(ID_FILE_NEW);
  EXPECT_EQ(Page()->Memo()->text(), QStringLiteral("kept"));

  // Yes: saved (the page's fields first), then a new document in the same form.
  CSheetEditStep* sheet = OpenSheet(1);
  ASSERT_NE(sheet, nullptr);
  m_Prompt.Answer(EPromptResult::Yes);
  Frame()->RunCommand(ID_FILE_NEW);
  EXPECT_EQ(m_App->StepSheet(), nullptr);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(Program(2).Steps.GetCount(), 0);
  EXPECT_EQ(Page()->RowCount(), 1);
  EXPECT_TRUE(Page()->Memo()->text().isEmpty());
  EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("Untitled[*] - VEK6T Program Trellan"));

  // Open: the saved memo and steps come back into the shown page.
  Frame()->RunCommand(ID_FILE_OPEN);
  EXPECT_EQ(Program(2).Memo, u"kept");
  EXPECT_EQ(Page()->Memo()->text(), QStringLiteral("kept"));
  EXPECT_EQ(Page()->RowCount(), 4);
  EXPECT_FALSE(Frame()->isWindowModified());
  EXPECT_TRUE(Frame()->windowTitle().startsWith(QStringLiteral("doc.tlan")));

  // Open again while the step sheet shows one of the steps it replaces.
  sheet = OpenSheet(2);
  ASSERT_NE(sheet, nullptr);
  Frame()->RunCommand(ID_FILE_OPEN);
  EXPECT_EQ(m_App->StepSheet(), nullptr);
  EXPECT_EQ(Page()->RowCount(), 4);

  // An invalid field stops Save with a beep; nothing is written.
  std::filesystem::remove(path);
  Page()->Loop()->setText(QStringLiteral("0"));
  Frame()->RunCommand(ID_FILE_SAVE);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_GE(m_Prompt.Beeps(), 1);

  // Closing a modified document: Cancel keeps the window.
  Page()->Loop()->setText(QStringLiteral("3"));
  Doc().SetModifiedFlag();
  m_Prompt.Answer(EPromptResult::Cancel);
  EXPECT_FALSE(Frame()->close());
  m_Prompt.Answer(EPromptResult::No);
  EXPECT_TRUE(Frame()->close());
}

TEST_F(TrellanCommands, ImportRilloDataIntoTheSelectedProgram) {
  Start();
  const std::string normal = Rillo("n.rlo", "CC n x\r\n1.5 3661.5 1\r\n2 30 0\r\n");
  std::string fastText = "CR F x\n";
  for (int i = 0; i < 10; ++i) fastText += "0.001 0.0005 0\n";
  const std::string fast = Rillo("f.rlo", fastText);
  std::string chosen;
  int asked = 0;
  Frame()->LeftView()->SetRilloBrowseHook([&] {
    ++asked;
    return QString::fromStdString(chosen);
  });

  // The root: nothing is asked.
  Frame()->RunCommand(ID_IMPORT_RILLO);
  EXPECT_EQ(asked, 0);

  ASSERT_TRUE(Select(3));
  Program(3).Memo = u"old";
  chosen = fast;  // the wrong speed type
  Frame()->RunCommand(ID_IMPORT_RILLO);
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_EQ(m_Prompt.Shown()[0].Text, vek::app::LoadMessage(vek::app::IDS_NOT_RILLO_FILE));
  EXPECT_EQ(Program(3).Memo, u"old");

  chosen = normal;
  Frame()->RunCommand(ID_IMPORT_RILLO);
  ASSERT_EQ(Program(3).Steps.GetCount(), 2);
  const STEPDATA& first = *Program(3).Steps.GetAt(0);
  EXPECT_FLOAT_EQ(first.Value, 1.5f);
  EXPECT_EQ(first.Hours, 1);
  EXPECT_EQ(first.Minutes, 1);
  EXPECT_FLOAT_EQ(first.Seconds, 1.5f);
  EXPECT_EQ(first.Ramp, 1);
  EXPECT_EQ(Program(3).Mode, u"NCC");
  EXPECT_TRUE(Program(3).Memo.empty());
  EXPECT_EQ(Page()->RowCount(), 3);
  EXPECT_TRUE(Doc().IsModified());

  ASSERT_TRUE(Select(11));
  CSheetEditStep* sheet = OpenSheet(5);
  ASSERT_NE(sheet, nullptr);
  chosen = fast;
  Frame()->RunCommand(ID_IMPORT_RILLO);
  EXPECT_EQ(m_App->StepSheet(), nullptr);
  EXPECT_EQ(Program(11).Steps.GetCount(), kFastStepCount);
  EXPECT_EQ(Program(11).EndAdrs, 10);
  EXPECT_EQ(Program(11).Mode, u"FCR");
  EXPECT_EQ(Page()->CurrentModeText(), QStringLiteral("FCR"));
  EXPECT_EQ(Page()->EndAddress()->text(), QStringLiteral("10"));
}

}  // namespace
