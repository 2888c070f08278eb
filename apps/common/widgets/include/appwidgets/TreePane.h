#pragma once
// CTreePane: the left pane of a split frame: a tree filling the pane whose
// selection switches the right-hand form. When the switch is refused (the
// form did not validate, or the program forbids it now) the selection goes
// back to the last accepted item and the focus stays where the refusal put it.
#include <QPoint>
#include <QTreeWidget>
#include <QWidget>

class QContextMenuEvent;
class QKeyEvent;

namespace vek::app {

// The tree of a tree pane: one column without a header, one item selected
// at a time. A right click selects the item under the mouse first; either
// way ContextMenuAt tells where the menu opens.
class CItemTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CItemTree(QWidget* parent = nullptr);

 signals:
  void ContextMenuAt(QPoint globalPos);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Shift+F10 asks for the menu as the Menu key does.
  void keyPressEvent(QKeyEvent* event) override;
  // Where a menu asked for from the keyboard opens: Qt's point by default.
  virtual QPoint KeyboardMenuPos(const QContextMenuEvent& event) const;
};

class CTreePane : public QWidget {
  Q_OBJECT

 protected:
  // `tree` becomes a child of the pane.
  CTreePane(QTreeWidget* tree, QWidget* parent);

  // The user chose `item`; false refuses the switch.
  virtual bool AcceptItem(QTreeWidgetItem* item) = 0;
  // Empties the tree without a switch; nothing is accepted after it.
  void ClearTree();
  QTreeWidgetItem* LastAccepted() const { return m_LastAccepted; }
  QTreeWidget* TreeWidget() const { return m_TreeWidget; }

 private:
  void OnSelChanged(QTreeWidgetItem* current);
  // Current item and selection back on the last accepted item.
  void RestoreLastAccepted();

  QTreeWidget* m_TreeWidget;
  QTreeWidgetItem* m_LastAccepted = nullptr;
  bool m_Switching = false;
};

}  // namespace vek::app
