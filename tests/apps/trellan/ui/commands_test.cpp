// Copy Program, the file commands through the main window and the Rillo
// import: what they change, what they ask, and that no window keeps a step
// of programs they replace.
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <functional>
#include <QPushButton>
#include <QStatusBar>
#include <filesystem>
#include <fstream>

#include "CopyProgDlg.h"
#include "PageGeneral.h"
#include "TrellanUiFixture.h"
#include "appcommon/WideText.h"
#include "appcommon/LocaleInfo.h"
#include "appwidgets/DisablablePropSheet.h"
#include "appwidgets/QtText.h"
#include "support/TempDir.h"
#include "testsupport/child.h"
#include "trellan/TrellanMessages.h"

namespace {

using vek::test::Child;

using namespace vek::trellan;
using vek::app::EPromptResult;
using vek::test::Shown;
using vek::test::TrellanUi;

// What a file dialog offered when it opened; it is then cancelled.
struct DIALOGSEEN {
  QString Folder;
  QStringList Filters;
  QString File;
};

DIALOGSEEN CancelFileDialogOf(const std::function<void()>& command) {
  DIALOGSEEN seen;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      seen.Folder = dialog->directory().absolutePath();
      seen.Filters = dialog->nameFilters();
      const QStringList files = dialog->selectedFiles();
      seen.File = files.isEmpty() ? QString() : QFileInfo(files.front()).fileName();
      dialog->reject();
      poll.stop();
    }
  });
  poll.start();
  command();
  return seen;
}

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
  EXPECT_EQ(Child<vek::trellan::CMemoTextbox>(Page(), "Memo")->text(), QStringLiteral("three"));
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
  QTest::keyClicks(Child<vek::trellan::CMemoTextbox>(Page(), "Memo"), QStringLiteral("kept"));
  EXPECT_TRUE(Frame()->isWindowModified());

  // Cancel: nothing changes.
  m_Prompt.Answer(EPromptResult::Cancel);
  Frame()->RunCommand(ID_FILE_NEW);
  EXPECT_EQ(Child<vek::trellan::CMemoTextbox>(Page(), "Memo")->text(), QStringLiteral("kept"));

  // Yes: saved (the page's fields first), then a new document in the same form.
  CSheetEditStep* sheet = OpenSheet(1);
  ASSERT_NE(sheet, nullptr);
  m_Prompt.Answer(EPromptResult::Yes);
  Frame()->RunCommand(ID_FILE_NEW);
  EXPECT_EQ(m_App->StepSheet(), nullptr);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(Program(2).Steps.GetCount(), 0);
  EXPECT_EQ(Page()->RowCount(), 1);
  EXPECT_TRUE(Child<vek::trellan::CMemoTextbox>(Page(), "Memo")->text().isEmpty());
  EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("Untitled[*] - VEK6T Program Trellan"));

  // Open: the saved memo and steps come back into the shown page.
  Frame()->RunCommand(ID_FILE_OPEN);
  EXPECT_EQ(Program(2).Memo, u"kept");
  EXPECT_EQ(Child<vek::trellan::CMemoTextbox>(Page(), "Memo")->text(), QStringLiteral("kept"));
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
  Child<vek::app::CValueEdit>(Page(), "Loop")->setText(QStringLiteral("0"));
  Frame()->RunCommand(ID_FILE_SAVE);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_GE(m_Prompt.Beeps(), 1);

  // Closing a modified document: Cancel keeps the window.
  Child<vek::app::CValueEdit>(Page(), "Loop")->setText(QStringLiteral("3"));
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
  EXPECT_EQ(m_Prompt.Shown()[0].Text,
            std::u16string(vek::app::LoadMessage(vek::app::IDS_NOT_RILLO_FILE)) + u"\n" + vek::app::FromUtf8(fast) +
                u": It is a fast (F) file, which only program 11 takes.");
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
  EXPECT_EQ(Child<vek::app::CValueEdit>(Page(), "EndAddress")->text(), QStringLiteral("10"));
}

// A fast program's import leaves Last Value at 0, below the conductance
// minimum: the user is told which field, it is selected, and its tooltip
// offers bounds the field accepts.
// A fast file longer than the fast program: the message names the file and
// the limit, and program 11 stays as it was.
TEST_F(TrellanCommands, AnOversizedFastFileIsRefusedWithItsNameAndTheLimit) {
  Start();
  std::string text = "CC F x\n";
  for (int i = 0; i < 1100; ++i) text += "1 0.0005 0\n";
  const std::string path = Rillo("big.rlo", text);
  Frame()->LeftView()->SetRilloBrowseHook([&] { return QString::fromStdString(path); });
  ASSERT_TRUE(Select(11));
  Program(11).Memo = u"kept";
  m_Prompt.Clear();
  Frame()->RunCommand(ID_IMPORT_RILLO);
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_EQ(m_Prompt.Shown()[0].Text, std::u16string(vek::app::LoadMessage(vek::app::IDS_NOT_RILLO_FILE)) + u"\n" +
                                          vek::app::FromUtf8(path) +
                                          u": It has 1100 data lines; program 11 takes at most 1024 steps.");
  EXPECT_EQ(Program(11).Memo, u"kept");
  EXPECT_EQ(Program(11).EndAdrs, kFastStepCount);
  EXPECT_FALSE(Doc().IsModified());
}

TEST_F(TrellanCommands, AFastProgramImportNamesTheFieldLeftOutOfRange) {
  Start();
  std::string text = "CR F x\n";
  for (int i = 0; i < 10; ++i) text += "0.001 0.0005 0\n";
  const std::string fast = Rillo("f.rlo", text);
  Frame()->LeftView()->SetRilloBrowseHook([&] { return QString::fromStdString(fast); });
  ASSERT_TRUE(Select(11));
  Program(11).Crange = 2;  // the divisor 1: 0.0001333 to 0.002424
  Frame()->ProgSheet()->OnInitialUpdate();
  Frame()->ProgSheet()->Sheet()->SelectTab(1);  // the import starts from the Transfer tab
  m_Prompt.Clear();
  Frame()->RunCommand(ID_IMPORT_RILLO);
  ASSERT_EQ(Program(11).Mode, u"FCR");
  vek::app::CValueEdit* last = Child<vek::app::CValueEdit>(Page(), "LastValue");
  EXPECT_EQ(last->GetRangeText(), Shown(u"0.0002 ~ 0.0024"));
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_NE(m_Prompt.Shown()[0].Text.find(u"Last Value: " + vek::app::FromQString(last->RangeReason())),
            std::u16string::npos);
  EXPECT_EQ(Frame()->ProgSheet()->Sheet()->GetActiveIndex(), 0);
  EXPECT_EQ(Frame()->focusWidget(), last);
  EXPECT_EQ(last->selectedText(), last->text());
  EXPECT_EQ(Status(), QStringLiteral("Last Value: ") + last->RangeReason());

  // The bound the tooltip offers is taken, and the program can be left.
  last->selectAll();
  QTest::keyClicks(last, QStringLiteral("0.0002"));
  EXPECT_TRUE(Select(1));
  EXPECT_FLOAT_EQ(Program(11).LastValue, 0.0002f);
}

// The file dialogs start in the open document's folder and offer the file
// kind they are for.
TEST_F(TrellanCommands, FileDialogsStartInTheDocumentsFolder) {
  Start();
  const std::filesystem::path folder = std::filesystem::path(m_Temp.File("docs"));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "doc.tlan").string();
  ASSERT_TRUE(Doc().OnSaveDocument(path));
  ASSERT_TRUE(Select(3));
  const QString expected = QString::fromStdString(std::filesystem::canonical(folder).string());

  DIALOGSEEN open = CancelFileDialogOf([&] { Frame()->RunCommand(ID_FILE_OPEN); });
  EXPECT_EQ(open.Folder, expected);
  EXPECT_EQ(open.Filters, QStringList{QStringLiteral("Trellan File (*.tlan)")});

  DIALOGSEEN saveAs = CancelFileDialogOf([&] { Frame()->RunCommand(ID_FILE_SAVE_AS); });
  EXPECT_EQ(saveAs.Folder, expected);
  EXPECT_EQ(saveAs.File, QStringLiteral("doc.tlan"));

  DIALOGSEEN import = CancelFileDialogOf([&] { Frame()->RunCommand(ID_IMPORT_RILLO); });
  EXPECT_EQ(import.Folder, expected);
  ASSERT_FALSE(import.Filters.isEmpty());
  EXPECT_EQ(import.Filters.front(), QStringLiteral("Rillo Text Data File (*.rlo)"));
  EXPECT_EQ(Doc().GetPathName(), std::filesystem::absolute(path).string());
}

}  // namespace
