#include "appwidgets/ComboDisabled.h"

#include <QKeyEvent>
#include <QStandardItemModel>

#include "appcommon/Prompt.h"

namespace vek::app {

CComboDisabled::CComboDisabled(QWidget* parent) : QComboBox(parent) {
  // The popup's clicks arrive here; a disabled item cannot be clicked in the
  // popup, but a programmatic or keyboard route still comes through ChooseItem.
  connect(this, qOverload<int>(&QComboBox::activated), this, &CComboDisabled::ChooseItem);
  // The choice a refused item falls back to follows every enabled selection,
  // also the owner's own, so a refusal never leaves the list blank.
  connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
    if (index >= 0 && IsItemEnabled(index)) m_LastSelection = index;
  });
}

void CComboDisabled::EnableItem(int index, bool enable) {
  auto* items = qobject_cast<QStandardItemModel*>(model());
  if (!items || !items->item(index)) return;
  QStandardItem* item = items->item(index);
  item->setFlags(enable ? (item->flags() | Qt::ItemIsEnabled | Qt::ItemIsSelectable)
                        : (item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable)));
  update();
}

bool CComboDisabled::IsItemEnabled(int index) const {
  auto* items = qobject_cast<QStandardItemModel*>(model());
  if (!items || !items->item(index)) return false;
  return items->item(index)->flags().testFlag(Qt::ItemIsEnabled);
}

int CComboDisabled::SelectString(int start, const QString& text) {
  for (int i = start + 1; i < count(); ++i) {
    if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
      setCurrentIndex(i);
      if (IsItemEnabled(i)) m_LastSelection = i;
      return i;
    }
  }
  return -1;
}

void CComboDisabled::Restore() { setCurrentIndex(m_LastSelection); }

void CComboDisabled::ChooseItem(int index) {
  if (index < 0 || index >= count()) return;
  if (!IsItemEnabled(index)) {
    Prompt().Beep();
    Restore();
    return;
  }
  setCurrentIndex(index);
  m_LastSelection = index;
  emit SelChange(index);
}

void CComboDisabled::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Down || key == Qt::Key_Up) && event->modifiers() == Qt::NoModifier) {
    const int step = key == Qt::Key_Down ? 1 : -1;
    const int current = currentIndex();
    int i = current < 0 ? (step > 0 ? 0 : -1) : current + step;
    for (; i >= 0 && i < count(); i += step) {
      if (IsItemEnabled(i)) {
        ChooseItem(i);
        event->accept();
        return;
      }
    }
    event->accept();  // nothing enabled that way: the choice stays
    return;
  }
  // Other keys (Home, End, letters, F4) go through the list's own handling,
  // which never lands on a disabled item; the choice is reported as usual.
  const int before = currentIndex();
  QComboBox::keyPressEvent(event);
  if (currentIndex() != before) ChooseItem(currentIndex());
}

void CComboDisabled::wheelEvent(QWheelEvent* event) {
  const int before = currentIndex();
  QComboBox::wheelEvent(event);
  if (currentIndex() != before) ChooseItem(currentIndex());
}

void CComboDisabled::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  m_LastSelection = currentIndex();
}

}  // namespace vek::app
