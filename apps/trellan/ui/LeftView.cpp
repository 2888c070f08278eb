/*
 * Builds the program tree and turns each accepted selection into a form switch by way of
 * AcceptItem and the frame. A program's number is kept only as its item's text, so filling the
 * tree, finding an item and reading the selection all rely on that text being the plain number.
 * Import and copy refuse during a transfer before they open a dialog. Import then overwrites the
 * selected program in place, between ProgramsReplacing and RefreshForm.
 */
#include "LeftView.h"

#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QStyle>

#include "CopyProgDlg.h"
#include "FormProgSheet.h"
#include "PageEdit.h"
#include "MainFrame.h"
#include "Icons.h"
#include "TrellanApp.h"
#include "appcommon/FileReason.h"
#include "appwidgets/QtText.h"
#include "trellan/ProgramUpload.h"
#include "trellan/RilloImport.h"
#include "trellan/TrellanMessages.h"

namespace vek::trellan {

CItemPane::CItemPane(QWidget* parent) : app::CItemTree(parent) { setRootIsDecorated(true); }

QPoint CItemPane::KeyboardMenuPos(const QContextMenuEvent&) const { return QCursor::pos(); }

CLeftView::CLeftView(CTrellanApp& app, CMainFrame& frame, QWidget* parent)
    : app::CTreePane(new CItemPane, parent), m_App(app), m_Frame(frame),
      m_Tree(static_cast<CItemPane*>(TreeWidget())) {
  connect(m_Tree, &CItemPane::ContextMenuAt, this, &CLeftView::ShowContextMenu);
}

void CLeftView::FillProgramTree() {
  ClearTree();
  const DWORD modelType = m_App.Options().InstrLimits.ModelType;
  auto* root = new QTreeWidgetItem(QStringList{tr("Programs")});
  root->setIcon(0, StandardIcon(QStyle::SP_DirIcon));
  for (int n = 1; n <= kProgramCount; ++n) {
    // Numbers the model does not offer leave gaps, so a child's index need not be its number minus
    // one; SelectProgram therefore searches by text.
    if (!IsProgramOffered(static_cast<LONG>(modelType), n)) continue;
    auto* item = new QTreeWidgetItem(root, QStringList{QString::number(n)});
    item->setIcon(0, StandardIcon(n == kFastProgram ? QStyle::SP_MediaSeekForward
                                                       : QStyle::SP_FileIcon));
  }
  m_Tree->addTopLevelItem(root);
  root->setExpanded(true);
  // Must follow addTopLevelItem, since an item outside the tree has no index that could become
  // current.
  m_Tree->setCurrentItem(root);
}

bool CLeftView::AcceptItem(QTreeWidgetItem* current) {
  // Whatever the outcome, the step sheet does not survive a selection change.
  m_App.CloseStepSheet();
  // With no accepted item yet, or when the accepted item is chosen again, the transfer check is
  // skipped, so going back to it is not refused.
  if (LastAccepted() && current != LastAccepted() && m_App.GetDocument().RefuseWhileTransfer())
    return false;
  const bool program = current->parent() != nullptr;
  // The root has no parent and asks for the blank form with number 0; a child with the text "7"
  // asks for a program sheet with number 7.
  return m_Frame.ShowFormForItem(program ? EFormKind::kProgSheet : EFormKind::kBlank,
                                 current->text(0), program ? current->text(0).toInt() : 0);
}

bool CLeftView::IsEntrySelected() const {
  const QTreeWidgetItem* item = m_Tree->currentItem();
  return item && item->parent() && !item->parent()->parent();
}

// Zero means no program is selected; GetSelectedProgram turns it into null without asking the
// document.
int CLeftView::GetSelectedProgramNumber() const {
  return IsEntrySelected() ? m_Tree->currentItem()->text(0).toInt() : 0;
}

CProgram* CLeftView::GetSelectedProgram() const {
  const int number = GetSelectedProgramNumber();
  return number > 0 ? m_App.GetDocument().GetProgram(number) : nullptr;
}

bool CLeftView::SelectProgram(int number) {
  QTreeWidgetItem* root = m_Tree->topLevelItem(0);
  if (!root) return false;
  // Program numbers start at 1, which leaves 0 free for the root. A number without an item in the
  // tree ends in false below.
  QTreeWidgetItem* target = number == 0 ? root : nullptr;
  for (int i = 0; !target && i < root->childCount(); ++i)
    if (root->child(i)->text(0).toInt() == number) target = root->child(i);
  if (!target) return false;
  m_Tree->setCurrentItem(target);
  // A refused switch moves the current item back, so this comparison tells whether the selection
  // stood.
  return m_Tree->currentItem() == target;
}

void CLeftView::SetTreeFocus() { m_Tree->setFocus(Qt::TabFocusReason); }

void CLeftView::ShowContextMenu(QPoint globalPos) {
  QMenu menu(this);
  // addAction takes no ownership of an existing action, so the frame's actions survive this local
  // menu.
  menu.addAction(m_Frame.Action(ID_COPY_PROGRAM));
  menu.addAction(m_Frame.Action(ID_IMPORT_RILLO));
  menu.exec(globalPos);
}

QString CLeftView::BrowseRilloFile() {
  // An empty answer from the hook counts as a cancelled dialog, because OnImportRillo stops on an
  // empty path.
  if (m_RilloHook) return m_RilloHook();
  QFileDialog dialog(&m_Frame, tr("Import Rillo Data"), m_Frame.DocumentFolder(),
                     tr("Rillo Text Data File (*.rlo);;Text File (*.txt)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("rlo"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

void CLeftView::OnImportRillo() {
  CProgram* program = GetSelectedProgram();
  if (!program) return;
  CTrellanDoc& doc = m_App.GetDocument();
  if (doc.RefuseWhileTransfer()) return;  // before asking for a file it could not take
  const QString path = BrowseRilloFile();
  if (path.isEmpty()) return;
  CRilloImport import(path.toStdString());
  // The selected program's kind picks the parser, not the file. On null the program has not been
  // touched yet.
  const std::unique_ptr<CProgram> imported = program->IsFast() ? import.ImportFsp() : import.ImportNsp();
  if (!imported) {
    // Under the message, the file and what is wrong with it.
    app::Prompt().Message(app::WithReason(std::u16string(LoadMessage(app::IDS_NOT_RILLO_FILE)),
                                          app::FromQString(path) + u": " + import.FailureReason()),
                          app::EPromptButtons::Ok, app::EPromptIcon::Warning);
    return;
  }
  // Announced while the program still holds its old contents; the form is refilled after the copy,
  // so it shows the imported values.
  doc.ProgramsReplacing();
  program->CopyFrom(*imported, false);
  m_Frame.RefreshForm();
  doc.SetModifiedFlag();
  // The file's values may lie outside what the stored instrument takes.
  if (CFormProgSheet* sheet = m_Frame.ProgSheet()) sheet->ReportOutOfRange();
}

void CLeftView::OnCopyProgram() {
  if (m_App.GetDocument().RefuseWhileTransfer()) return;
  // The shown program's edits go into it first (it may be the one copied);
  // a field that refuses keeps the focus and says why.
  if (!m_Frame.SaveAndValidateForm()) return;
  // With the root selected, the dialog gets 0 as its program number.
  CCopyProgDlg dialog(m_App, GetSelectedProgramNumber(), &m_Frame);
  dialog.exec();
}

}  // namespace vek::trellan
