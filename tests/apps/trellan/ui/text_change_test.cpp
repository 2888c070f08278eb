// Every way the user changes a field's text reaches the page: the document
// becomes modified, the step sheet's Apply lights up. Keys the line edit
// handles itself (Delete as X11 sends it, Ctrl+Backspace, redo) work.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <functional>
#include <memory>

#include "PageGeneral.h"
#include "TrellanUiFixture.h"
#include "appcommon/LocaleInfo.h"
#include "appwidgets/QtText.h"
#include "testsupport/child.h"

namespace {

using vek::test::Child;

using namespace vek::trellan;
using vek::app::CValueEdit;
using vek::test::Shown;
using vek::test::TrellanUi;

// Runs the named action of the field's own context menu (Paste, Undo ...).
void RunContextAction(QLineEdit* field, const QString& start) {
  std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
  for (QAction* action : menu->actions()) {
    if (action->text().remove(QLatin1Char('&')).startsWith(start)) {
      action->trigger();
      return;
    }
  }
  ADD_FAILURE() << "no context action " << start.toStdString();
}

void Drop(QWidget* field, const QString& text) {
  QMimeData mime;
  mime.setText(text);
  const QPoint at(field->width() - 2, field->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(field, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(field, &move);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(field, &drop);
}

// One way of changing the text, from a field that shows "12" with the
// clipboard holding "34"; Expected is the text afterwards.
struct TEXTPATH {
  const char* Name;
  std::function<void(QLineEdit*)> Change;
  const char* Expected;
};

const TEXTPATH kPaths[] = {
    {"Shift+Insert", [](QLineEdit* f) { QTest::keyClick(f, Qt::Key_Insert, Qt::ShiftModifier); }, "1234"},
    {"context menu paste", [](QLineEdit* f) { RunContextAction(f, QStringLiteral("Paste")); }, "1234"},
    {"context menu undo",
     [](QLineEdit* f) {
       f->insert(QStringLiteral("5"));  // an earlier edit to undo
       RunContextAction(f, QStringLiteral("Undo"));
     },
     "12"},
    {"drag and drop", [](QLineEdit* f) { Drop(f, QStringLiteral("7")); }, "127"},
    {"Ctrl+Backspace", [](QLineEdit* f) { QTest::keyClick(f, Qt::Key_Backspace, Qt::ControlModifier); }, ""},
    {"Delete as X11 sends it",
     [](QLineEdit* f) {
       f->setCursorPosition(0);
       QTest::sendKeyEvent(QTest::Press, f, Qt::Key_Delete, QStringLiteral("\x7f"), Qt::NoModifier);
       QTest::sendKeyEvent(QTest::Release, f, Qt::Key_Delete, QStringLiteral("\x7f"), Qt::NoModifier);
     },
     "2"},
    {"redo",
     [](QLineEdit* f) {
       f->insert(QStringLiteral("5"));
       f->undo();
       QTest::keySequence(f, QKeySequence::Redo);
     },
     "125"},
};

void PutInField(QLineEdit* field) {
  field->setText(QStringLiteral("12"));  // as the page shows a value: no change of the user's
  field->setFocus();
  field->end(false);
  QGuiApplication::clipboard()->setText(QStringLiteral("34"));
}

TEST_F(TrellanUi, EveryTextChangeMarksTheDocumentModified) {
  Start();
  ASSERT_TRUE(Select(1));
  Frame()->activateWindow();
  CValueEdit* loop = Child<vek::app::CValueEdit>(Page(), "Loop");
  for (const TEXTPATH& path : kPaths) {
    SCOPED_TRACE(path.Name);
    PutInField(loop);
    Doc().SetModifiedFlag(false);
    path.Change(loop);
    EXPECT_EQ(loop->text(), QString::fromLatin1(path.Expected));
    EXPECT_TRUE(Doc().IsModified());
  }
  // And the memo takes Delete as X11 sends it.
  CMemoTextbox* memo = Child<vek::trellan::CMemoTextbox>(Page(), "Memo");
  memo->setText(QStringLiteral("abc"));
  memo->setFocus();
  memo->setCursorPosition(0);
  Doc().SetModifiedFlag(false);
  QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_Delete, QStringLiteral("\x7f"), Qt::NoModifier);
  EXPECT_EQ(memo->text(), QStringLiteral("bc"));
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(m_Prompt.Beeps(), 0);
}

TEST_F(TrellanUi, EveryTextChangeInTheStepSheetEnablesApply) {
  Start();
  AddSteps(1, 2, 1.0f);
  ASSERT_TRUE(Select(1));
  Page()->SelectOnly(0);
  Page()->OnEditStep();
  CSheetEditStep* sheet = m_App->StepSheet();
  ASSERT_NE(sheet, nullptr);
  sheet->SetPinned(true);
  CValueEdit* value = Child<vek::app::CValueEdit>(sheet->General(), "Value");
  for (const TEXTPATH& path : kPaths) {
    SCOPED_TRACE(path.Name);
    sheet->AttachStep(&Program(1), Program(1).Steps.GetAt(0), 1);  // a fresh, unchanged page
    ASSERT_FALSE(sheet->ApplyButton()->isEnabled());
    PutInField(value);
    path.Change(value);
    EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
  }
  // A pasted value goes in with Next.
  sheet->AttachStep(&Program(1), Program(1).Steps.GetAt(0), 1);
  value->selectAll();
  QGuiApplication::clipboard()->setText(Shown(u"2.5"));
  QTest::keyClick(value, Qt::Key_Insert, Qt::ShiftModifier);
  sheet->OnNext();
  EXPECT_FLOAT_EQ(Program(1).Steps.GetAt(0)->Value, 2.5f);
  EXPECT_TRUE(Doc().IsModified());
}

// Pasted text meets the key filter: a point becomes the user's decimal, any
// character a key could not type refuses the paste with a beep; the range is
// checked as for typed text when the page is left.
TEST_F(TrellanUi, PastedTextPassesTheKeyFilterAndTheRange) {
  Start();
  ASSERT_TRUE(Select(3));
  CValueEdit* last = Child<vek::app::CValueEdit>(Page(), "LastValue");
  const struct {
    const char* Clip;
    const char16_t* Text;  // before the user's separators
    int Beeps;
  } cases[] = {{"1.5", u"1.5", 0}, {"12a", u"", 1}, {"1e3", u"", 1}, {" 7", u"", 1}, {"-2", u"-2", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Clip);
    last->clear();
    m_Prompt.Clear();
    QGuiApplication::clipboard()->setText(QString::fromLatin1(c.Clip));
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(last->text(), Shown(c.Text));
    EXPECT_EQ(m_Prompt.Beeps(), c.Beeps);
  }
  // "-2" was pasted: the range refuses it as it would a typed "-2".
  EXPECT_FALSE(Page()->SaveAndValidate());
  EXPECT_EQ(Page()->focusWidget(), last);
}

}  // namespace
