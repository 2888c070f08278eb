// Refusals the user can see: the memo's 11 characters, a longer memo read
// from a file kept whole and refused on save, and the status bar saying what
// was refused and why for each kind of refusal.
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "PageGeneral.h"
#include "appwidgets/DisablablePropSheet.h"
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
  // The tool bar's button of a command.
  QToolButton* ToolButton(int id) {
    auto* tools = Child<QToolBar>(Frame(), "toolbar");
    return qobject_cast<QToolButton*>(tools->widgetForAction(Frame()->Action(id)));
  }

  // Opens a main-menu popup by its Alt key and picks an item by its key.
  void ChooseFromMenu(Qt::Key menuKey, Qt::Key itemKey) {
    QTest::keyClick(Frame(), menuKey, Qt::AltModifier);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr) << "no menu opened";
    QTest::keyClick(popup, itemKey);
  }

  // Runs `command`; a modal dialog it opens is counted and closed.
  int ModalsOpenedBy(const std::function<void()>& command) {
    int opened = 0;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ++opened;
        modal->close();
      }
    });
    closer.start();
    command();
    return opened;
  }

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
  const QString quotes = QStringLiteral("Memo: no \" or ;");
  const QString breaks = QStringLiteral("Memo: no line breaks or tabs");
  const QString ascii = QStringLiteral("Memo: plain ASCII characters only");
  const struct {
    const char* Clip;
    const char* Text;
    QString Status;
  } pastes[] = {{"abcdefghijk", "abcdefghijk", ""},
                {"abcdefghijkl", "", tooLong},
                {"a;b", "", quotes},
                {"x\"", "", quotes},
                {"line\nbreak", "", breaks},
                {"tab\there", "", breaks},
                {"caf\xc3\xa9", "", ascii}};
  for (const auto& p : pastes) {
    SCOPED_TRACE(p.Clip);
    memo->clear();
    ClearStatus();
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
    ClearStatus();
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
  ClearStatus();
  page->SelectOnly(0);
  page->OnInsertStep();
  page->OnInsertStep();
  EXPECT_TRUE(Status().isEmpty());
  page->OnInsertStep();  // the 257th
  EXPECT_EQ(Status(), QStringLiteral("Steps: programs 1 to 10 share at most 256 steps"));
  EXPECT_EQ(Program(2).Steps.GetCount(), 6);

  // A field of the step sheet, which may lie over the main window: the
  // sheet says it itself.
  page->OnEditStep();
  CSheetEditStep* sheet = m_App->StepSheet();
  ASSERT_NE(sheet, nullptr);
  vek::app::CValueEdit* value = Child<vek::app::CValueEdit>(sheet->General(), "Value");
  const int number = sheet->StepNumber();
  value->selectAll();
  QTest::keyClicks(value, QStringLiteral("999999"));
  sheet->OnNext();
  EXPECT_EQ(vek::app::StatusReasonText(sheet), QStringLiteral("Value: ") + value->RangeReason());
  EXPECT_EQ(sheet->StepNumber(), number);
}

// With a value out of range left in a field, every command that needs the
// page's values refuses as a refused program switch does: the field has the
// focus, and the status bar says why, by key, menu and tool bar alike. The
// reason stays while the pointer passes over tool buttons and menu items.
TEST_F(TrellanRefusals, CommandsThatNeedThePageRefuseVisiblyByKeyMenuAndToolBar) {
  Start();
  Frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
  ASSERT_TRUE(Select(2));
  const std::string path = m_Temp.File("never.tlan");
  Frame()->SetBrowseHook([&](bool) { return path; });
  auto* last = Child<vek::app::CValueEdit>(Page(), "LastValue");
  last->setFocus();
  last->selectAll();
  QTest::keyClicks(last, QStringLiteral("99999"));
  QTest::keyClick(last, Qt::Key_Tab);  // leaving the field is allowed
  ASSERT_NE(Frame()->focusWidget(), last);
  const QString reason = QStringLiteral("Last Value: ") + last->RangeReason();

  const struct {
    const char* Way;
    std::function<void()> Run;
  } kWays[] = {
      {"Ctrl+S", [&] { QTest::keyClick(Frame()->focusWidget(), Qt::Key_S, Qt::ControlModifier); }},
      {"File > Save", [&] { ChooseFromMenu(Qt::Key_F, Qt::Key_S); }},
      {"tool bar Save", [&] { QTest::mouseClick(ToolButton(ID_FILE_SAVE), Qt::LeftButton); }},
      {"File > Save As", [&] { ChooseFromMenu(Qt::Key_F, Qt::Key_A); }},
      {"Edit > Copy Program", [&] { Frame()->RunCommand(ID_COPY_PROGRAM); }},
      {"Transfer tab", [&] {
         QTabBar* tabs = Frame()->ProgSheet()->Sheet()->TabWidget()->tabBar();
         QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
       }},
      {"program 3 in the tree", [&] { Select(3); }},
  };
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.Way);
    Frame()->LeftView()->SetTreeFocus();
    ClearStatus();
    const int beeps = m_Prompt.Beeps();
    EXPECT_EQ(ModalsOpenedBy(way.Run), 0);
    EXPECT_EQ(Status(), reason);
    EXPECT_EQ(Frame()->focusWidget(), last);
    EXPECT_EQ(last->selectedText(), last->text());
    EXPECT_GT(m_Prompt.Beeps(), beeps);
    EXPECT_EQ(SelectedProgram(), 2);
    EXPECT_EQ(Frame()->ProgSheet()->Sheet()->GetActiveIndex(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Program(2).LastValue, 0.0f);

  // The pointer over a tool button and a menu item: their prompts show,
  // the reason stays.
  for (QAction* passed : {Frame()->Action(ID_FILE_SAVE), Frame()->Action(ID_STEP_COPY)}) {
    QStatusTipEvent tip(passed->statusTip());
    QApplication::sendEvent(ToolButton(ID_FILE_SAVE), &tip);
    EXPECT_EQ(Frame()->statusBar()->currentMessage(), passed->statusTip());
    EXPECT_EQ(Status(), reason);
    EXPECT_TRUE(Child<QWidget>(Frame()->statusBar(), "StatusReason")->isVisible());
  }
}

// Each refusal names its field with the unit and the reason.
TEST_F(TrellanRefusals, StepSheetRefusalsNameTheirField) {
  Start();
  AddSteps(2, 2, 1.0f);
  ASSERT_TRUE(Select(2));
  Page()->SelectOnly(0);
  Page()->OnEditStep();
  CSheetEditStep* sheet = m_App->StepSheet();
  ASSERT_NE(sheet, nullptr);
  const struct {
    const char* Field;
    const char* Typed;
    QString Reason;
  } kCases[] = {
      {"Hours", "1000", QStringLiteral("Time [h]: 0 to 999")},
      {"Minutes", "60", QStringLiteral("Time [min]: 0 to 59")},
      {"Seconds", "60", QStringLiteral("Time [s]: ") + vek::test::Shown(u"0.000 to 59.999")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Field);
    auto* field = Child<vek::app::CValueEdit>(sheet->General(), c.Field);
    const QString before = field->text();
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(c.Typed));
    sheet->OnApply();
    EXPECT_EQ(vek::app::StatusReasonText(sheet), c.Reason);
    EXPECT_EQ(sheet->focusWidget(), field);
    // Corrected, the reason goes at once.
    field->setText(before);
    EXPECT_TRUE(vek::app::StatusReasonText(sheet).isEmpty());
  }

  // The Fill page of the fast program: its values carry the mode's unit.
  ASSERT_TRUE(Select(11));
  Page()->SelectOnly(0);
  Page()->OnEditStep();
  sheet = m_App->StepSheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->Sheet()->SelectTab(1));
  auto* start = Child<vek::app::CValueEdit>(sheet, "StartValue");
  start->selectAll();
  QTest::keyClicks(start, QStringLiteral("99999"));
  sheet->OnApply();
  EXPECT_EQ(vek::app::StatusReasonText(sheet), QStringLiteral("Start Value [A]: ") + start->RangeReason());
}

// A refusal's reason goes when its cause goes: the field holds a valid value
// again, the program is saved, another page or program is shown, or another
// document replaces this one.
TEST_F(TrellanRefusals, TheReasonGoesWithItsCause) {
  Start();
  const std::string other = m_Temp.File("other.tlan");
  ASSERT_TRUE(vek::test::WriteDocument(other, 1, u"other"));
  const std::string saved = m_Temp.File("saved.tlan");
  Frame()->SetBrowseHook([&](bool save) { return save ? saved : other; });
  const auto pasteIntoMemo = [&](const char* clip) {
    CMemoTextbox* memo = Child<CMemoTextbox>(Page(), "Memo");
    memo->setFocus();
    QGuiApplication::clipboard()->setText(QString::fromLatin1(clip));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
  };
  const struct {
    const char* Cause;
    std::function<void()> Refuse;
    std::function<void()> Go;
  } kCases[] = {
      {"a field out of range, corrected",
       [&] {
         auto* loop = Child<vek::app::CValueEdit>(Page(), "Loop");
         loop->selectAll();
         QTest::keyClicks(loop, QStringLiteral("0"));
         Frame()->RunCommand(ID_FILE_SAVE);
       },
       [&] {
         auto* loop = Child<vek::app::CValueEdit>(Page(), "Loop");
         QTest::keyClick(loop, Qt::Key_Backspace);
         QTest::keyClicks(loop, QStringLiteral("5"));
       }},
      {"a memo too long, shortened",
       [&] {
         Child<CMemoTextbox>(Page(), "Memo")->ShowMemo(QStringLiteral("twelve chars"));
         Frame()->RunCommand(ID_FILE_SAVE);
       },
       [&] { QTest::keyClick(Child<CMemoTextbox>(Page(), "Memo"), Qt::Key_Backspace); }},
      {"a step outside the limits, corrected in the step sheet",
       [&] {
         AddSteps(2, 1, 1e6f);
         Page()->RefreshFromDocument();
         Frame()->RunCommand(ID_FILE_SAVE);
       },
       [&] {
         Page()->OnEditStep();
         auto* value = Child<vek::app::CValueEdit>(m_App->StepSheet()->General(), "Value");
         value->selectAll();
         QTest::keyClicks(value, QStringLiteral("1"));
         m_App->StepSheet()->OnApply();
       }},
      {"a refused paste, then a save", [&] { pasteIntoMemo("a\nb"); }, [&] { Frame()->RunCommand(ID_FILE_SAVE); }},
      {"a refused paste, then the Transfer page", [&] { pasteIntoMemo("a;b"); },
       [&] { Frame()->ProgSheet()->Sheet()->SelectTab(1); }},
      {"a refused paste, then another program", [&] { pasteIntoMemo("a;b"); }, [&] { Select(3); }},
      {"a refused paste, then New", [&] { pasteIntoMemo("a;b"); }, [&] { Frame()->RunCommand(ID_FILE_NEW); }},
      {"a refused paste, then Open", [&] { pasteIntoMemo("a;b"); }, [&] { Frame()->RunCommand(ID_FILE_OPEN); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Cause);
    ASSERT_TRUE(Select(2));
    Frame()->ProgSheet()->Sheet()->SelectTab(0);
    c.Refuse();
    EXPECT_FALSE(Status().isEmpty());
    c.Go();
    EXPECT_TRUE(Status().isEmpty()) << Status().toStdString();
    EXPECT_FALSE(Child<QWidget>(Frame()->statusBar(), "StatusReason")->isVisible());
  }
}

}  // namespace
