// Refusals the user can see: the memo's 11 characters, a longer memo read
// from a file kept whole and refused on save, and the status bar saying what
// was refused and why for each kind of refusal.
#include <QClipboard>
#include <QGuiApplication>
#include <QStatusBar>
#include <filesystem>

#include "PageGeneral.h"
#include "TrellanUiFixture.h"
#include "appwidgets/QtText.h"
#include "support/TempDir.h"
#include "testsupport/child.h"
#include "trellan/XmlDocData.h"

namespace {

using vek::test::Child;

using namespace vek::trellan;
using vek::test::TrellanUi;

class TrellanRefusals : public TrellanUi {
 protected:
  vek::test::ScopedTempDir m_Temp{"trellanrefusal"};
};

TEST_F(TrellanRefusals, TheMemoTakesElevenCharactersTypedOrPasted) {
  Start();
  ASSERT_TRUE(Select(2));
  CMemoTextbox* memo = Child<vek::trellan::CMemoTextbox>(Page(), "Memo");
  memo->setFocus();
  QTest::keyClicks(memo, QStringLiteral("123456789012"));
  EXPECT_EQ(memo->text(), QStringLiteral("12345678901"));
  EXPECT_EQ(Status(), QStringLiteral("Memo: at most 11 characters"));

  const QString tooLong = QStringLiteral("Memo: at most 11 characters");
  const QString characters = QStringLiteral("Memo: no \" or ; and no characters beyond plain ASCII");
  const struct {
    const char* Clip;
    const char* Text;
    QString Status;
  } pastes[] = {{"abcdefghijk", "abcdefghijk", ""},
                {"abcdefghijkl", "", tooLong},
                {"a;b", "", characters},
                {"x\"", "", characters},
                {"caf\xc3\xa9", "", characters}};
  for (const auto& p : pastes) {
    SCOPED_TRACE(p.Clip);
    memo->clear();
    Frame()->statusBar()->clearMessage();
    QGuiApplication::clipboard()->setText(QString::fromUtf8(p.Clip));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->text(), QString::fromLatin1(p.Text));
    EXPECT_EQ(Status(), p.Status);
  }
  ASSERT_TRUE(Page()->SaveAndValidate());
}

// A memo a file brings longer than 11 characters is shown whole, grows no
// further, and every way out that would store it says why it is refused.
TEST_F(TrellanRefusals, ALongerMemoFromAFileIsShownWholeAndRefusedWithItsReason) {
  const std::string path = m_Temp.File("long.tlan");
  ASSERT_TRUE(vek::test::WriteDocument(path, 4, u"fifteen chars!!"));
  Start(0, u"6TA", {QString::fromStdString(path)});
  ASSERT_TRUE(m_Started);
  ASSERT_TRUE(Select(4));
  CMemoTextbox* memo = Child<vek::trellan::CMemoTextbox>(Page(), "Memo");
  EXPECT_EQ(memo->text(), QStringLiteral("fifteen chars!!"));
  memo->setFocus();
  memo->end(false);
  QTest::keyClicks(memo, QStringLiteral("x"));
  EXPECT_EQ(memo->text(), QStringLiteral("fifteen chars!!"));  // no longer than it came

  const std::string saved = m_Temp.File("saved.tlan");
  Frame()->SetBrowseHook([&](bool) { return saved; });
  Doc().SetModifiedFlag();
  for (int command : {int(ID_FILE_SAVE), int(ID_FILE_SAVE_AS)}) {
    Frame()->statusBar()->clearMessage();
    Frame()->RunCommand(command);
    EXPECT_EQ(Status(), QStringLiteral("Memo: at most 11 characters")) << command;
    EXPECT_EQ(Frame()->focusWidget(), memo);
  }
  EXPECT_FALSE(Select(5));
  EXPECT_EQ(Program(4).Memo, u"fifteen chars!!");  // never cut
  EXPECT_TRUE(Doc().IsModified());

  // Shortened by the user, it is stored, and it may not grow past 11 again.
  memo->setText(QStringLiteral("fifteen cha"));
  QTest::keyClick(memo, Qt::Key_Backspace);
  QTest::keyClicks(memo, QStringLiteral("ab"));
  EXPECT_EQ(memo->text(), QStringLiteral("fifteen cha"));
  Frame()->RunCommand(ID_FILE_SAVE);
  EXPECT_EQ(Program(4).Memo, u"fifteen cha");
  EXPECT_FALSE(Doc().IsModified());
}

TEST_F(TrellanRefusals, EveryRefusalSaysWhatAndWhyInTheStatusBar) {
  Start();
  AddSteps(1, 250, 1.0f);
  AddSteps(2, 4, 1.0f);
  Program(2).Steps.GetAt(3)->Value = 1e6f;
  ASSERT_TRUE(Select(2));
  CPageEdit* page = Page();

  // An invalid field.
  Child<vek::app::CValueEdit>(page, "Loop")->setText(QStringLiteral("0"));
  EXPECT_FALSE(page->SaveAndValidate());
  EXPECT_EQ(Status(), QStringLiteral("Loop: 1 to 9999"));
  Child<vek::app::CValueEdit>(page, "Loop")->setText(QStringLiteral("1"));

  // A step outside the mode's limits.
  EXPECT_FALSE(page->SaveAndValidate());
  EXPECT_EQ(Status(),
            QStringLiteral("Step 4: value outside ") + Child<vek::app::CValueEdit>(page, "LastValue")->RangeReason());
  EXPECT_TRUE(Status().endsWith(QStringLiteral(" A")));
  EXPECT_EQ(page->FirstSelectedRow(), 3);
  Program(2).Steps.GetAt(3)->Value = 0.0f;

  // The shared step limit.
  Frame()->statusBar()->clearMessage();
  page->SelectOnly(0);
  page->OnInsertStep();
  page->OnInsertStep();
  EXPECT_TRUE(Status().isEmpty());
  page->OnInsertStep();  // the 257th
  EXPECT_EQ(Status(), QStringLiteral("Steps: programs 1 to 10 share at most 256 steps"));
  EXPECT_EQ(Program(2).Steps.GetCount(), 6);

  // A field of the step sheet, which tells the main window.
  page->OnEditStep();
  CSheetEditStep* sheet = m_App->StepSheet();
  ASSERT_NE(sheet, nullptr);
  vek::app::CValueEdit* value = Child<vek::app::CValueEdit>(sheet->General(), "Value");
  const int number = sheet->StepNumber();
  value->selectAll();
  QTest::keyClicks(value, QStringLiteral("999999"));
  sheet->OnNext();
  EXPECT_EQ(Status(), QStringLiteral("Value: ") + value->RangeReason());
  EXPECT_EQ(sheet->StepNumber(), number);
}

}  // namespace
