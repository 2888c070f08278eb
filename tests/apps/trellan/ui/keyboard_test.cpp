// The editor by keyboard alone: Tab moves into and out of the step list as
// through any other control, and the context menus of the tree and the step
// list open from the keyboard (Shift+F10, the Menu key).
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <functional>

#include "TrellanUiFixture.h"
#include "testsupport/child.h"

namespace {

using vek::test::Child;

using namespace vek::trellan;
using vek::test::TrellanUi;

class TrellanKeyboard : public TrellanUi {
 protected:
  void StartActive() {
    Start();
    Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
  }

  // Runs `open`; the texts of the menu it pops up (empty: none), which is
  // then closed.
  QStringList MenuOpenedBy(const std::function<void()>& open) {
    QStringList texts;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions())
          if (!action->isSeparator()) texts << action->text();
        menu->close();
        closer.stop();
      }
    });
    closer.start();
    open();
    // A menu opened later than the key would show up here.
    QApplication::processEvents();
    closer.stop();
    return texts;
  }
};

TEST_F(TrellanKeyboard, TabMovesIntoAndOutOfTheStepList) {
  StartActive();
  AddSteps(2, 3, 1.0f);
  ASSERT_TRUE(Select(2));
  auto* list = Child<QTableView>(Page(), "StepList");
  Child<QWidget>(Page(), "Memo")->setFocus();
  // Forward from the memo: the list is reached, and the next Tab leaves it.
  int presses = 0;
  while (Frame()->focusWidget() != list && presses < 30) {
    QTest::keyClick(Frame()->focusWidget(), Qt::Key_Tab);
    ++presses;
  }
  ASSERT_EQ(Frame()->focusWidget(), list) << "Tab never reached the step list";
  QTest::keyClick(list, Qt::Key_Tab);
  EXPECT_NE(Frame()->focusWidget(), list);
  // And back: Shift+Tab enters it again and a second one leaves it.
  QTest::keyClick(Frame()->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Frame()->focusWidget(), list);
  QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_NE(Frame()->focusWidget(), list);
  EXPECT_TRUE(Page()->isAncestorOf(Frame()->focusWidget()));
}

TEST_F(TrellanKeyboard, ContextMenusOpenFromTheKeyboard) {
  StartActive();
  AddSteps(2, 3, 1.0f);
  ASSERT_TRUE(Select(2));
  const QStringList treeMenu{QStringLiteral("&Copy Program..."), QStringLiteral("&Import Rillo Data...")};
  const QStringList listMenu{QStringLiteral("&Copy"), QStringLiteral("&Paste As Overwrite"),
                             QStringLiteral("P&aste As Insert"), QStringLiteral("&Properties...")};
  QWidget* tree = Frame()->LeftView()->Tree();
  auto* list = Child<QTableView>(Page(), "StepList");
  Page()->SelectOnly(1);
  const struct {
    const char* Way;
    QWidget* Target;
    std::function<void(QWidget*)> Press;
    QStringList Menu;
  } kWays[] = {
      {"Shift+F10 in the tree", tree, [](QWidget* w) { QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier); },
       treeMenu},
      {"Shift+F10 in the step list", list,
       [](QWidget* w) { QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier); }, listMenu},
      // The Menu key reaches a widget as a context-menu event of the keyboard.
      {"Menu key in the tree", tree,
       [](QWidget* w) {
         QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
         QApplication::sendEvent(w, &menu);
       },
       treeMenu},
      {"Menu key in the step list", list,
       [](QWidget* w) {
         QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
         QApplication::sendEvent(w, &menu);
       },
       listMenu},
  };
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.Way);
    way.Target->setFocus();
    EXPECT_EQ(MenuOpenedBy([&] { way.Press(way.Target); }), way.Menu);
    EXPECT_EQ(SelectedProgram(), 2);
  }
}

}  // namespace
