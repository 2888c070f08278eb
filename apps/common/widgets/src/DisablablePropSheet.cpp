/*
 * Holds pages in a tab widget whose tabs can be disabled one by one, and lets a page refuse to be
 * left. Key presses, clicks and the wheel are caught by an event filter before Qt's tab bar acts
 * on them, and become a target index for SelectTab. SelectTab asks the current page, switches,
 * then tells the new page and the listeners. The two search methods find the neighbouring enabled
 * tab for the keys and for EnableTab.
 */
#include "appwidgets/DisablablePropSheet.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include "appwidgets/ValidateBases.h"

namespace vek::app {

CDisablablePropSheet::CDisablablePropSheet(QWidget* parent)
    : QWidget(parent), m_Tabs(new QTabWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Tabs);
  // Every way of changing the tab goes through SelectTab.
  m_Tabs->installEventFilter(this);
  // The bar needs a filter of its own, because clicks, the wheel and its arrow keys are delivered
  // to it and not first to the tab widget.
  m_Tabs->tabBar()->installEventFilter(this);
  m_Tabs->tabBar()->setFocusPolicy(Qt::TabFocus);
}

int CDisablablePropSheet::AddPage(CValidatePropPage* page) {
  return m_Tabs->addTab(page, page->Caption());
}

// Gives nullptr for an index out of range and for a page that is no CValidatePropPage, so callers
// test the result.
CValidatePropPage* CDisablablePropSheet::GetPage(int index) const {
  return qobject_cast<CValidatePropPage*>(m_Tabs->widget(index));
}

void CDisablablePropSheet::EnableTab(int index, bool enable) {
  if (index < 0 || index >= m_Tabs->count()) return;
  // The current tab is left before it is disabled, or Qt would pick a successor by its own rule.
  // The move does not go through SelectTab, so the page cannot refuse it and TabSelected is not
  // emitted.
  if (!enable && index == m_Tabs->currentIndex()) {
    const int other = NextEnabledTab(index, true);
    if (other >= 0) m_Tabs->setCurrentIndex(other);
  }
  m_Tabs->setTabEnabled(index, enable);
}

// False means the tab did not change: bad index, disabled tab, or a page whose OnKillActive
// refused. Choosing the current tab is true at once, with no hook run. OnKillActive has to come
// before the switch, while the refusing page is still in view.
bool CDisablablePropSheet::SelectTab(int index) {
  if (index < 0 || index >= m_Tabs->count() || !IsTabEnabled(index)) return false;
  const int current = m_Tabs->currentIndex();
  if (index == current) return true;
  if (CValidatePropPage* page = GetPage(current); page && !page->OnKillActive()) return false;
  m_Tabs->setCurrentIndex(index);
  if (CValidatePropPage* page = GetPage(index)) page->OnSetActive();
  OnTabSelected(index);
  emit TabSelected(index);
  return true;
}

// With 4 tabs and from 2, wrapping tries 3, 0 and 1, and gives -1 on coming back to 2; without
// wrapping it stops after 3.
int CDisablablePropSheet::NextEnabledTab(int from, bool wrap) const {
  const int count = m_Tabs->count();
  int i = from;
  for (int n = 0; n < count; ++n) {
    if (++i >= count) {
      if (!wrap) return -1;
      i = 0;
    }
    if (i == from) return -1;
    if (IsTabEnabled(i)) return i;
  }
  return -1;
}

// The mirror of NextEnabledTab: with 4 tabs and from 1, wrapping tries 0, 3 and 2.
int CDisablablePropSheet::PrevEnabledTab(int from, bool wrap) const {
  const int count = m_Tabs->count();
  int i = from;
  for (int n = 0; n < count; ++n) {
    if (--i < 0) {
      if (!wrap) return -1;
      i = count - 1;
    }
    if (i == from) return -1;
    if (IsTabEnabled(i)) return i;
  }
  return -1;
}

bool CDisablablePropSheet::HandleSheetKeys(int key, Qt::KeyboardModifiers modifiers) {
  if (!(modifiers & Qt::ControlModifier)) return false;
  const bool shift = modifiers & Qt::ShiftModifier;
  const int current = GetActiveIndex();
  int target = -1;
  // Qt reports Shift+Tab as Key_Backtab, so that key means backwards without a look at Shift.
  if (key == Qt::Key_PageUp || ((key == Qt::Key_Tab || key == Qt::Key_PageDown) && shift) ||
      key == Qt::Key_Backtab)
    target = PrevEnabledTab(current, true);
  else if (key == Qt::Key_Tab || key == Qt::Key_PageDown)
    target = NextEnabledTab(current, true);
  else
    return false;
  if (target >= 0) SelectTab(target);
  return true;  // consumed even when there is no other enabled tab
}

bool CDisablablePropSheet::eventFilter(QObject* watched, QEvent* event) {
  QTabBar* bar = m_Tabs->tabBar();
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (HandleSheetKeys(key->key(), key->modifiers())) return true;
      // Arrow keys stop at the first and last enabled tab, while the Ctrl keys wrap round. The key
      // is consumed even at the end, so the bar does not move by itself.
      if (watched == bar && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
        const int current = GetActiveIndex();
        const int target = key->key() == Qt::Key_Left ? PrevEnabledTab(current, false)
                                                      : NextEnabledTab(current, false);
        if (target >= 0) SelectTab(target);
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress:
    // The second press of two quick clicks arrives as a double click, so both types are handled
    // alike. Consuming them keeps the bar from switching without asking the page.
    case QEvent::MouseButtonDblClick:
      if (watched == bar) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int index = bar->tabAt(mouse->position().toPoint());
        if (index >= 0) SelectTab(index);
        return true;
      }
      break;
    case QEvent::Wheel:
      // Swallowed because the bar would otherwise change tabs on the wheel, past SelectTab.
      if (watched == bar) return true;
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vek::app
