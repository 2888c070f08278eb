/*
 * Builds the memory tree and turns its current item into a memory number for the copy and paste
 * commands. The item's text is the only link to a memory: FillMemoryTree writes the number and
 * SelectedMemoryNumber reads it back. Choosing an item goes through AcceptItem to the frame, which
 * switches the form.
 */
#include "LeftView.h"

#include <QMenu>
#include <QStyle>

#include "CobbetApp.h"
#include "MainFrame.h"
#include "appwidgets/QtText.h"
#include "cobbet/CobbetMessages.h"

namespace vek::cobbet {

CItemPane::CItemPane(QWidget* parent) : app::CItemTree(parent) {
  setColumnCount(1);
  setIconSize(QSize(16, 16));
}

void CItemPane::FillMemoryTree() {
  clear();
  auto* root = new QTreeWidgetItem(this, {app::ToQString(LoadMessage(IDS_MEMORIES))});
  root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
  const QIcon memoryIcon = style()->standardIcon(QStyle::SP_FileIcon);
  for (int i = 0; i < kMemoryCount; ++i) {
    auto* item = new QTreeWidgetItem(root, {QString::number(i)});
    item->setIcon(0, memoryIcon);
  }
  root->setExpanded(true);
  // Selected last, once all items exist, so the tree starts with no memory chosen.
  setCurrentItem(root);
}

bool CItemPane::IsEntrySelected() const {
  const QTreeWidgetItem* item = currentItem();
  // The root has no parent and so does not count as an entry.
  return item && item->parent() && item->parent() == Root();
}

int CItemPane::SelectedMemoryNumber() const {
  if (!IsEntrySelected()) return -1;
  bool ok = false;
  const int number = currentItem()->text(0).toInt(&ok);
  return ok && number >= 0 ? number : -1;
}

CLeftView::CLeftView(CCobbetApp& app, CMainFrame& frame, QWidget* parent)
    : app::CTreePane(new CItemPane, parent), m_App(app), m_Frame(frame),
      m_Tree(static_cast<CItemPane*>(TreeWidget())) {
  connect(m_Tree, &CItemPane::ContextMenuAt, this, &CLeftView::OnContextMenu);
}

void CLeftView::FillMemoryTree() {
  ClearTree();
  m_Tree->FillMemoryTree();
}

STOREMEM* CLeftView::GetSelectedMemory() const {
  const int number = m_Tree->SelectedMemoryNumber();
  return number >= 0 ? m_App.GetDocument().Memory(number) : nullptr;
}

bool CLeftView::SelectItem(const QString& text) {
  // The match is on the whole text, so "1" finds memory 1 but not 10.
  const QList<QTreeWidgetItem*> found = m_Tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  if (found.isEmpty()) return false;
  m_Tree->setCurrentItem(found.front());
  // Checks what is current afterwards, so a selection that did not hold is reported as false.
  return m_Tree->currentItem() == found.front();
}

// False when the form on the right fails its validation and therefore stays.
bool CLeftView::AcceptItem(QTreeWidgetItem* item) { return m_Frame.ShowFormForItem(item->text(0)); }

void CLeftView::OnContextMenu(QPoint globalPos) {
  QMenu menu(this);
  menu.addAction(m_Frame.Action(ID_EDIT_COPY));
  menu.addAction(m_Frame.Action(ID_PASTE_OVERWRITE));
  // Must come before exec, which blocks while the menu is open; the menu shares the frame's
  // actions and shows their state.
  m_Frame.UpdateCommandStates();
  menu.exec(globalPos);
}

bool CLeftView::CanCopy() const { return GetSelectedMemory() != nullptr; }

bool CLeftView::CanPasteOverwrite() const {
  return GetSelectedMemory() != nullptr && m_App.GetDocument().HasClipboard();
}

void CLeftView::OnEditCopy() {
  const int number = m_Tree->SelectedMemoryNumber();
  if (number >= 0) m_App.GetDocument().CopyMemory(number);
}

void CLeftView::OnEditPasteOverwrite() {
  const int number = m_Tree->SelectedMemoryNumber();
  if (number >= 0) m_App.GetDocument().PasteOverwrite(number);
}

}  // namespace vek::cobbet
