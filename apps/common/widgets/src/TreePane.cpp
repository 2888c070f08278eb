/*
 * Lets a derived pane veto a change of the current tree item. Each change reaches OnSelChanged,
 * which asks AcceptItem and either remembers the item or goes back to the last accepted one.
 * m_Switching marks changes the pane makes itself, so they are not put to AcceptItem. The tree
 * also turns mouse and keyboard menu requests into one signal with a global position.
 */
#include "appwidgets/TreePane.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vek::app {

CItemTree::CItemTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void CItemTree::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Mouse) {
    // Made current before the signal, so its receivers find the clicked item; a click on empty
    // space keeps the current one.
    if (QTreeWidgetItem* item = itemAt(event->pos())) setCurrentItem(item);
    emit ContextMenuAt(event->globalPos());
  } else {
    emit ContextMenuAt(KeyboardMenuPos(*event));
  }
  event->accept();
}

void CItemTree::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    const QRect item = visualItemRect(currentItem());
    // Without a current item the rectangle is invalid and the menu opens at the viewport's corner.
    const QPoint at = item.isValid() ? item.center() : QPoint(0, 0);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
    contextMenuEvent(&menu);
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

QPoint CItemTree::KeyboardMenuPos(const QContextMenuEvent& event) const { return event.globalPos(); }

CTreePane::CTreePane(QTreeWidget* tree, QWidget* parent) : QWidget(parent), m_TreeWidget(tree) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree);
  connect(tree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { OnSelChanged(current); });
}

void CTreePane::ClearTree() {
  m_Switching = true;
  m_TreeWidget->clear();
  // The items are deleted; a restore still queued from a refusal then finds null and does nothing.
  m_LastAccepted = nullptr;
  m_Switching = false;
}

void CTreePane::OnSelChanged(QTreeWidgetItem* current) {
  if (m_Switching || !current) return;
  if (AcceptItem(current)) {
    m_LastAccepted = current;
    m_TreeWidget->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Refused: the failing field keeps the focus. The last accepted item is
  // made current and selected again now, and once more after the mouse press
  // that asked for the switch has gone on to select what it clicked.
  RestoreLastAccepted();
  QTimer::singleShot(0, this, &CTreePane::RestoreLastAccepted);
}

void CTreePane::RestoreLastAccepted() {
  if (!m_LastAccepted) return;
  m_Switching = true;
  m_TreeWidget->setCurrentItem(m_LastAccepted);
  m_Switching = false;
}

}  // namespace vek::app
