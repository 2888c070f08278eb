#pragma once
// CLeftView: the memory tree. The root "Memories" has the children "0" to
// "99"; choosing an item switches the right-hand pane. Copy and Paste As
// Overwrite work on the selected memory through the document's clipboard.
#include <QTreeWidget>
#include <QWidget>

#include "appwidgets/TreePane.h"

namespace vek::cobbet {

class CCobbetApp;
class CMainFrame;
struct STOREMEM;

class CItemPane : public app::CItemTree {
  Q_OBJECT

 public:
  explicit CItemPane(QWidget* parent = nullptr);

  // Removes everything, then the root and its 100 memories; the root selected.
  void FillMemoryTree();
  // The selected item is a memory (a direct child of the root).
  bool IsEntrySelected() const;
  // The number of the selected memory, or -1.
  int SelectedMemoryNumber() const;
  QTreeWidgetItem* Root() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
};

class CLeftView : public app::CTreePane {
  Q_OBJECT

 public:
  CLeftView(CCobbetApp& app, CMainFrame& frame, QWidget* parent = nullptr);

  void FillMemoryTree();
  bool IsEntrySelected() const { return m_Tree->IsEntrySelected(); }
  // The record of the selected memory, or null.
  STOREMEM* GetSelectedMemory() const;
  // Selects the item with this text ("Memories", "0" to "99").
  bool SelectItem(const QString& text);

  void OnEditCopy();
  void OnEditPasteOverwrite();
  bool CanCopy() const;
  bool CanPasteOverwrite() const;

  void SetTreeFocus() { m_Tree->setFocus(Qt::OtherFocusReason); }
  CItemPane* Tree() const { return m_Tree; }

 protected:
  bool AcceptItem(QTreeWidgetItem* item) override;

 private:
  void OnContextMenu(QPoint globalPos);

  CCobbetApp& m_App;
  CMainFrame& m_Frame;
  CItemPane* m_Tree;
};

}  // namespace vek::cobbet
