#pragma once
// CLeftView: the program tree. The root "Programs" has one child per program
// the stored instrument model offers; choosing an item switches the right
// pane, and a refused switch puts the selection back on the last accepted
// item. Copy Program and Import Rillo Data work on the selected program.
#include <QTreeWidget>
#include <functional>
#include <QWidget>

#include "appwidgets/TreePane.h"

namespace vek::trellan {

class CTrellanApp;
class CMainFrame;
class CProgram;

class CItemPane : public app::CItemTree {
  Q_OBJECT

 public:
  explicit CItemPane(QWidget* parent = nullptr);

 protected:
  // A menu asked for from the keyboard opens at the mouse pointer.
  QPoint KeyboardMenuPos(const QContextMenuEvent& event) const override;
};

class CLeftView : public app::CTreePane {
  Q_OBJECT

 public:
  CLeftView(CTrellanApp& app, CMainFrame& frame, QWidget* parent = nullptr);

  // Rebuilds the tree for the stored model type and selects the root.
  void FillProgramTree();
  // The selected item is a program (a direct child of the root).
  bool IsEntrySelected() const;
  int GetSelectedProgramNumber() const;
  CProgram* GetSelectedProgram() const;
  // Selects the program's item (or the root for 0) as the user would; false
  // when the switch was refused.
  bool SelectProgram(int number);

  CItemPane* Tree() const { return m_Tree; }
  void SetTreeFocus();

  void OnImportRillo();
  void OnCopyProgram();
  // The Rillo file dialog; tests put their own answer in place.
  using BrowseHook = std::function<QString()>;
  void SetRilloBrowseHook(BrowseHook hook) { m_RilloHook = std::move(hook); }
  QString BrowseRilloFile();

 protected:
  // Not while a transfer runs; the step sheet closes whatever the outcome.
  bool AcceptItem(QTreeWidgetItem* item) override;

 private:
  void ShowContextMenu(QPoint globalPos);

  CTrellanApp& m_App;
  CMainFrame& m_Frame;
  CItemPane* m_Tree;
  BrowseHook m_RilloHook;
};

}  // namespace vek::trellan
