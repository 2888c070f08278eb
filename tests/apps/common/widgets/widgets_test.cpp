/*
 * Exercises the shared Qt widgets through real key, mouse and tooltip events, then checks what the
 * user would see: text, focus, current tab or item, and beeps. Where a refusal is expected, a
 * CRecordingPrompt is created ahead of the widget, and its counts tell how often the user was
 * alerted. Whether a field is refused depends on its being visible and enabled, so tests call
 * show() before they validate. Changes made by code and changes made by the user are kept apart:
 * only the latter are reported to handlers and signals.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <limits>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "appcommon/Prompt.h"
#include "appwidgets/AboutBox.h"
#include "appwidgets/ComboDisabled.h"
#include "appwidgets/DisablablePropSheet.h"
#include "appwidgets/HelpWindow.h"
#include "appwidgets/ValidateBases.h"
#include "appwidgets/ValueEdit.h"
#include "appwidgets/WaitCursor.h"

namespace {

using namespace vek::app;

// A page with two numeric fields, as the programs' pages have them.
class CTwoFieldPage : public CValidatePropPage {
 public:
  // The page is the Qt parent of the layout and both fields and deletes them, so the raw pointers
  // stay valid as long as the page. Both fields start at 5, inside 1 to 10, so the page can be
  // left until a test puts in a bad text.
  explicit CTwoFieldPage(const QString& caption) : CValidatePropPage(caption) {
    auto* layout = new QVBoxLayout(this);
    First = new CValueEdit(CLocaleInfo(u',', u'.'), this);
    Second = new CValueEdit(CLocaleInfo(u',', u'.'), this);
    layout->addWidget(First);
    layout->addWidget(Second);
    First->SetIntRange(1, 10);
    Second->SetIntRange(1, 10);
    First->SetInt(5);
    Second->SetInt(5);
  }
  void RefreshFromDocument() override {}
  void DetachFromDocument() override {}
  // The answer covers both fields at once; a single bad one is enough to keep the page from being
  // left.
  bool SaveAndValidate() override { return ValidateValueEdits(this); }

  CValueEdit* First;
  CValueEdit* Second;
};

TEST(ValueEditWidget, TypingInADecimalCommaLocale) {
  CRecordingPrompt prompt;
  CValueEdit edit(CLocaleInfo(u',', u'.'), nullptr);
  int modified = 0;
  edit.SetModifiedHandler([&] { ++modified; });
  edit.SetFloatRange(0.0f, 20.0f, 4);
  EXPECT_EQ(edit.GetRangeText(), QStringLiteral("0,0000 ~ 20,0000"));
  edit.SetFloat(0.0f);
  // The selection makes the first key replace "0,0000" instead of adding to it.
  edit.selectAll();
  QTest::keyClicks(&edit, QStringLiteral("1.5"));  // the point becomes the comma
  EXPECT_EQ(edit.text(), QStringLiteral("1,5"));
  EXPECT_FLOAT_EQ(edit.GetFloat(), 1.5f);
  // One call for each of the three keys. The replaced decimal counts once, and SetFloat, called
  // with the handler already in place, does not count at all.
  EXPECT_EQ(modified, 3);
  QTest::keyClicks(&edit, QStringLiteral("e,x"));  // refused, each with a beep
  EXPECT_EQ(edit.text(), QStringLiteral("1,5,"));  // ',' is the decimal here
  EXPECT_EQ(prompt.Beeps(), 2);
  edit.setText(QStringLiteral("1,25"));
  EXPECT_TRUE(edit.Validate());
}

// A stored value the key filter would refuse (a NaN from a file) is shown
// without a beep and refused only when validated.
TEST(ValueEditWidget, AStoredValueIsShownWithoutABeep) {
  CRecordingPrompt prompt;
  CValueEdit edit(CLocaleInfo(u'.', u','), nullptr);
  edit.SetFloatRange(0.0f, 20.0f, 4);
  edit.SetFloat(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(edit.text().isEmpty());
  EXPECT_EQ(prompt.Beeps(), 0);
  // An unreachable field would pass, so it has to be shown for the refusal, and its single beep,
  // to happen.
  edit.show();
  EXPECT_FALSE(edit.Validate());
  EXPECT_EQ(prompt.Beeps(), 1);
}

TEST(ValueEditWidget, TheTooltipIsTheRange) {
  CValueEdit edit(CLocaleInfo(u'.', u','), nullptr);
  edit.SetIntRange(0, 4095, true, 4);
  // The tip is filled in when it is asked for. sendEvent returns only after the event is handled,
  // so toolTip() can be read straight away.
  QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
  QApplication::sendEvent(&edit, &help);
  EXPECT_EQ(edit.toolTip(), QStringLiteral("0000 ~ 0FFF"));
  QLabel other;
  // Any widget may be passed; one that is not a value field has no range and gives an empty tip.
  EXPECT_TRUE(RangeToolTip(&other).isEmpty());
  EXPECT_EQ(RangeToolTip(&edit), QStringLiteral("0000 ~ 0FFF"));
}

TEST(ValueEditWidget, TimeSliceShownInMilliseconds) {
  CValueEdit edit(CLocaleInfo(u'.', u','), nullptr);
  edit.SetUnitExponent(-3, nullptr);
  edit.SetFloatRange(0.0001f, 0.1f, 4);
  edit.SetFloat(0.0001f);
  EXPECT_EQ(edit.text(), QStringLiteral("0.1"));
  EXPECT_EQ(edit.GetRangeText(), QStringLiteral("0.1 ~ 100.0"));
  edit.setText(QStringLiteral("50"));
  // Reading undoes the display scale: 50 shown with exponent -3 is 50 / 1000 = 0.05 stored.
  EXPECT_FLOAT_EQ(edit.GetFloat(), 0.05f);
  QLabel unit(QStringLiteral("[!A]"));
  edit.SetUnitExponent(0, &unit);
  EXPECT_EQ(unit.text(), QStringLiteral("[A]"));
}

TEST(ValueEditWidget, ValidationRefusesOnlyFieldsTheUserCanReach) {
  CRecordingPrompt prompt;
  CTwoFieldPage page(QStringLiteral("Page"));
  page.show();
  // Both fields are now out of range, 11 above the maximum and 0 below the minimum, so the single
  // beep shows that checking stops at the first. That field gets the focus with its text selected,
  // ready to be typed over.
  page.First->setText(QStringLiteral("11"));
  page.Second->setText(QStringLiteral("0"));
  EXPECT_FALSE(page.SaveAndValidate());
  EXPECT_EQ(prompt.Beeps(), 1);  // only the first invalid field
  EXPECT_EQ(page.focusWidget(), page.First);
  EXPECT_EQ(page.First->selectedText(), QStringLiteral("11"));

  // Disabled or hidden: left exactly as it is, and no refusal.
  page.First->setEnabled(false);
  // One field is disabled and the other hidden, so each way of being unreachable is covered. Both
  // bad texts must survive, unlike in the core, which offers the minimum as a replacement.
  page.Second->hide();
  EXPECT_TRUE(page.SaveAndValidate());
  EXPECT_EQ(page.First->text(), QStringLiteral("11"));
  EXPECT_EQ(page.Second->text(), QStringLiteral("0"));
  EXPECT_EQ(prompt.Beeps(), 1);

  CValueEdit noRange;  // never given a range: refuses every text while reachable
  noRange.show();
  noRange.setText(QStringLiteral("1"));
  EXPECT_FALSE(noRange.Validate());
}

TEST(ComboDisabledWidget, DisabledItemsCannotBeChosen) {
  CRecordingPrompt prompt;
  CComboDisabled combo;
  combo.addItems({QStringLiteral("LOW"), QStringLiteral("MEDium"), QStringLiteral("HIGH")});
  combo.EnableItem(1, false);
  combo.setCurrentIndex(0);
  combo.show();
  std::vector<int> told;
  QObject::connect(&combo, &CComboDisabled::SelChange, [&](int i) { told.push_back(i); });

  struct STEP {
    int Key;        // 0: a mouse choice of Item
    int Item;
    int Selected;   // afterwards
  };
  // The steps run on from each other, starting at item 0 with item 1 disabled. Only the first and
  // the fourth change the selection, so the owner hears of 2 and 0; the blocked keys and the
  // restored click must stay silent.
  const STEP steps[] = {
      {Qt::Key_Down, 0, 2},  // skips MEDium
      {Qt::Key_Down, 0, 2},  // nothing below HIGH
      {0, 1, 2},             // clicking MEDium restores HIGH with a beep
      {Qt::Key_Up, 0, 0},
      {Qt::Key_Up, 0, 0},
  };
  for (const STEP& s : steps) {
    if (s.Key)
      QTest::keyClick(&combo, static_cast<Qt::Key>(s.Key));
    else
      combo.ChooseItem(s.Item);
    EXPECT_EQ(combo.currentIndex(), s.Selected);
  }
  EXPECT_EQ(told, (std::vector<int>{2, 0}));
  EXPECT_EQ(prompt.Beeps(), 1);

  // Matching ignores case but needs the whole text. The selection moves from 0 to 2 here, and the
  // failed searches that follow leave it there.
  EXPECT_EQ(combo.SelectString(-1, QStringLiteral("high")), 2);
  EXPECT_EQ(combo.SelectString(-1, QStringLiteral("HI")), -1);  // a prefix is no match
  EXPECT_EQ(combo.SelectString(-1, QString()), -1);
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_EQ(told.size(), 2u);  // the owner is not told of its own selections
}

TEST(DisablablePropSheetWidget, TabsMoveOnlyOverEnabledPagesThatLetGo) {
  CRecordingPrompt prompt;
  CDisablablePropSheet sheet;
  auto* a = new CTwoFieldPage(QStringLiteral("A"));
  auto* b = new CTwoFieldPage(QStringLiteral("B"));
  auto* c = new CTwoFieldPage(QStringLiteral("C"));
  for (CTwoFieldPage* page : {a, b, c}) sheet.AddPage(page);
  sheet.EnableTab(1, false);
  sheet.show();
  // With only the middle tab disabled, the next one after 0 is 2, and there is none before 0
  // unless the second argument allows wrapping round to the end.
  EXPECT_EQ(sheet.NextEnabledTab(0, false), 2);
  EXPECT_EQ(sheet.PrevEnabledTab(0, false), -1);
  EXPECT_EQ(sheet.PrevEnabledTab(0, true), 2);
  EXPECT_FALSE(sheet.SelectTab(1));

  QTest::keyClick(a->First, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(sheet.GetActiveIndex(), 2);
  QTest::keyClick(c->First, Qt::Key_PageDown, Qt::ControlModifier);  // wraps past the disabled tab
  EXPECT_EQ(sheet.GetActiveIndex(), 0);

  // 99 is outside 1 to 10, so SaveAndValidate returns false and holds the sheet on this page,
  // whether the user leaves by key or by mouse.
  a->First->setText(QStringLiteral("99"));  // the page refuses to be left
  QTest::keyClick(a->First, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_EQ(prompt.Beeps(), 1);
  QTabBar* bar = sheet.TabWidget()->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  // With a valid text the page lets go again, so the next click can fail only because its tab is
  // disabled.
  a->First->setText(QStringLiteral("3"));
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());  // disabled
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(sheet.GetActiveIndex(), 2);
}

TEST(AboutBoxWidget, ShowsTheVersion) {
  CAboutBox box(QStringLiteral("VEK6T Program Trellan"), QStringLiteral("1.2.3"), QStringLiteral("note"));
  EXPECT_EQ(box.VersionText(), QStringLiteral("Version 1.2.3"));
  EXPECT_EQ(box.windowTitle(), QStringLiteral("VEK6T Program Trellan"));
}

TEST(HelpWindowWidget, OpensThePageOfAContextOrTellsItIsMissing) {
  CRecordingPrompt prompt;
  // An unknown context gives no window, just one message through the prompt.
  EXPECT_EQ(CHelpWindow::ShowHelp(9999, nullptr), nullptr);
  ASSERT_EQ(prompt.Shown().size(), 1u);
  const QString page = CHelpWindow::HelpPage(2);  // the editor's page, beside the programs
  ASSERT_FALSE(page.isEmpty());
  CHelpWindow* window = CHelpWindow::ShowHelp(2, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CurrentPage(), page);
  EXPECT_TRUE(window->isVisible());
  window->close();
}

TEST(HelpWindowWidget, ClosesWithEscapeOrItsCloseButton) {
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Esc" : "Close");
    // QPointer turns null if the window is deleted on closing, so the check further down can
    // accept a deleted window as well as a hidden one without touching freed memory.
    QPointer<CHelpWindow> window = CHelpWindow::ShowHelp(2, nullptr);
    ASSERT_TRUE(window);
    window->activateWindow();
    auto* browser = window->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    browser->setFocus();
    if (escape) {
      // The key goes to the text view, not the window, because that is where the focus is while
      // reading; Escape must work from there.
      QTest::keyClick(browser, Qt::Key_Escape);
    } else {
      auto* buttons = window->findChild<QDialogButtonBox*>();
      ASSERT_NE(buttons, nullptr);
      QTest::mouseClick(buttons->button(QDialogButtonBox::Close), Qt::LeftButton);
    }
    EXPECT_TRUE(!window || !window->isVisible());
    QApplication::processEvents();
  }
}

TEST(WaitCursorScope, GivesTheCursorBackOnEveryWayOut) {
  // overrideCursor() is null when no override is set, so it is tested before its shape is read.
  const auto waiting = [] {
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  };
  ASSERT_FALSE(waiting());
  try {
    CWaitCursor wait;
    EXPECT_TRUE(waiting());
    // Leaves the scope by an exception: the destructor has to give the cursor back while the stack
    // unwinds.
    throw std::runtime_error("read failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(waiting());
  {
    CWaitCursor outer;
    {
      CWaitCursor inner;
      inner.Restore();  // early, before a message box
      EXPECT_TRUE(waiting());  // the outer scope still waits
      // Override cursors form a stack, so a second Restore must do nothing. If it, or the
      // destructor after it, took off another entry, the outer scope would lose its wait cursor.
      inner.Restore();
    }
    EXPECT_TRUE(waiting());
  }
  // Null means the stack is empty: each scope took off exactly what it had put on.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
