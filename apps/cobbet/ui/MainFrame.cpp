/*
 * Assembles the main window and routes its commands. Edit commands go to the tree, which knows the
 * selected memory; transfers open a dialog; help and about go to the application. A choice in the
 * tree comes back through ShowFormForItem, which replaces the form on the right. Copy and Paste As
 * Overwrite are enabled by the tree's answers, so UpdateCommandStates has to run after the
 * selection or the clipboard changes.
 */
#include "MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <algorithm>

#include "CobbetApp.h"
#include "DlgTransfer.h"
#include "FormMemData.h"
#include "LeftView.h"
#include "appwidgets/FormBlank.h"
#include "appwidgets/QtText.h"
#include "appwidgets/ValidateBases.h"
#include "cobbet/CobbetMessages.h"

namespace vek::cobbet {
namespace {

const QString kFilter = QStringLiteral("Cobbet File (*.cbet)");

// The table of forms: a text that reads as a number 0 or more is a memory.
bool ReadMemoryNumber(const QString& text, int& number) {
  bool ok = false;
  // Spaces around the number are ignored, so " 7 " gives 7. For text such as "Memories" toInt
  // stores 0 and clears ok, so the return value must be checked before the number is used.
  number = text.trimmed().toInt(&ok);
  return ok && number >= 0;
}

}  // namespace

CMainFrame::CMainFrame(CCobbetApp& app, QWidget* parent)
    : app::CSplitFrame(parent, app::ToQString(LoadMessage(IDS_APP_TITLE))), m_App(app) {
  setObjectName(QStringLiteral("Trellan"));  // the frame's window class name
  setMinimumSize(300, 200);
  resize(760, 620);
  // Menus and toolbar refer to actions by id, so the actions are created first.
  CreateActions();
  CreateMenus();

  // UpdateCommandStates uses m_Left without a null check, so it must not run before this line.
  m_Left = new CLeftView(app, *this, m_Splitter);
  m_Left->setMinimumWidth(120);
  SetUpPanes(m_Left, new app::CFormBlank(m_Splitter), {150, 610});
  DocumentStateChanged();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::CreateActions() {
  AddFrameActions();
  AddAction(ID_EDIT_COPY, tr("&Copy"), tr("Copy the item currently selected to the Clipboard\nCopy"),
            QKeySequence(Qt::CTRL | Qt::Key_C), &CMainFrame::OnEditCopy)
      ->setIcon(CommandIcon(QStyle::SP_FileDialogDetailedView));
  AddAction(ID_PASTE_OVERWRITE, tr("&Paste As Overwrite"),
            tr("Overwrite the Clipboard contents at the current insertion\nPaste As Overwrite"),
            QKeySequence(Qt::CTRL | Qt::Key_V), &CMainFrame::OnPasteOverwrite)
      ->setIcon(CommandIcon(QStyle::SP_BrowserReload));
  // The item has no handler and so stays disabled.
  AddAction(ID_PREFERENCES, tr("Pre&ferences..."), tr("Configure application preferences"), {}, nullptr)
      ->setEnabled(false);
  AddAction(ID_TRANSFER_UPLOAD, tr("&Upload..."), tr("Uploads store memory contents to the instrument\nUpload"), {},
            &CMainFrame::OnUpload)
      ->setIcon(CommandIcon(QStyle::SP_ArrowUp));
  AddAction(ID_TRANSFER_DOWNLOAD, tr("&Download..."),
            tr("Downloads store memory contents from the instrument\nDownload"), {}, &CMainFrame::OnDownload)
      ->setIcon(CommandIcon(QStyle::SP_ArrowDown));
  AddAction(ID_HELP_INDEX, tr("&Help Index..."), tr("Shows online help for this application"), {}, &CMainFrame::OnHelp);
  // F1 has an action of its own with the same handler as Help Index; the menu lists below do not
  // name it.
  AddAction(ID_HELP, tr("Help"), {}, QKeySequence(Qt::Key_F1), &CMainFrame::OnHelp);
  AddAction(ID_APP_ABOUT, tr("&About Cobbet..."),
            tr("Display program information, version number and copyright\nAbout"), {}, &CMainFrame::OnAbout)
      ->setIcon(CommandIcon(QStyle::SP_MessageBoxInformation));
}

void CMainFrame::CreateMenus() {
  AddCommandMenu(tr("&File"), {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, kSeparator, ID_APP_EXIT});
  QMenu* edit = AddCommandMenu(tr("&Edit"), {ID_EDIT_COPY, ID_PASTE_OVERWRITE, kSeparator, ID_PREFERENCES});
  // Refreshes Copy and Paste each time the Edit menu opens, just before it is shown.
  connect(edit, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
  // The toolbar is made before the View menu, which takes it as an argument.
  QToolBar* tools =
      AddCommandBar({ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, kSeparator, ID_EDIT_COPY, ID_PASTE_OVERWRITE, kSeparator,
                     ID_TRANSFER_UPLOAD, ID_TRANSFER_DOWNLOAD, kSeparator, ID_APP_ABOUT});
  AddViewMenu(tools);
  AddCommandMenu(tr("&Transfer"), {ID_TRANSFER_UPLOAD, ID_TRANSFER_DOWNLOAD});
  AddCommandMenu(tr("&Help"), {ID_HELP_INDEX, kSeparator, ID_APP_ABOUT});
}

void CMainFrame::OnInitialUpdate() {
  m_Left->FillMemoryTree();
  // Runs after the fill, which leaves the root selected, so Copy and Paste As Overwrite both start
  // disabled.
  UpdateCommandStates();
}

// Null while the blank form is shown, so callers must check.
CFormMemData* CMainFrame::MemoryForm() const { return qobject_cast<CFormMemData*>(m_Right); }

bool CMainFrame::ShowFormForItem(const QString& itemText) {
  // The present form is asked first. If it refuses, nothing is replaced, and the false result
  // reaches the tree through AcceptItem.
  if (!m_Right->SaveAndValidate()) return false;
  int number = 0;
  app::CValidateFormView* form = nullptr;
  if (ReadMemoryNumber(itemText, number)) {
    auto* memory = new CFormMemData(m_App);
    form = memory;
  } else {
    form = new app::CFormBlank;
  }
  // The number is set before the form is put in place, because the memory form reads it to find
  // its record when it fills its table.
  form->SetItemNumber(number);
  PutRightForm(form, itemText);
  return true;
}

void CMainFrame::UpdateCommandStates() {
  Action(ID_EDIT_COPY)->setEnabled(m_Left->CanCopy());
  Action(ID_PASTE_OVERWRITE)->setEnabled(m_Left->CanPasteOverwrite());
}

bool CMainFrame::SaveAndValidateForm() { return m_Right->SaveAndValidate(); }

void CMainFrame::RefreshForm() {
  // The form stays and fills itself again from the document, keeping its item number.
  m_Right->OnInitialUpdate();
  UpdateCommandStates();
}

std::string CMainFrame::BrowseOpen() { return BrowseFile(false, kFilter, QStringLiteral("cbet")); }

std::string CMainFrame::BrowseSave() { return BrowseFile(true, kFilter, QStringLiteral("cbet")); }

app::CFileDocument& CMainFrame::FileDocument() { return m_App.GetDocument(); }

// The tree keeps a narrow column; the form takes the rest.
QList<int> CMainFrame::FirstShowSizes(int total) const {
  // A third of the width, but at most 160: a total of 760 gives 160 and 600, a total of 450 gives
  // 150 and 300. The two parts add up to the total.
  const int left = std::min(160, total / 3);
  return {left, total - left};
}

void CMainFrame::FocusLeftPane() { m_Left->SetTreeFocus(); }

void CMainFrame::OnAbout() { m_App.OnAppAbout(); }
void CMainFrame::OnHelp() { m_App.OnHelp(); }

void CMainFrame::OnEditCopy() {
  m_Left->OnEditCopy();
  // A first copy can give the document a clipboard, so Paste As Overwrite may become available at
  // once.
  UpdateCommandStates();
}

void CMainFrame::OnPasteOverwrite() { m_Left->OnEditPasteOverwrite(); }

void CMainFrame::OnUpload() { OnTransfer(ETransferDirection::kUpload); }
void CMainFrame::OnDownload() { OnTransfer(ETransferDirection::kDownload); }

void CMainFrame::OnTransfer(ETransferDirection direction) {
  // The dialog lives on the stack and exec blocks until it closes, so one object serves one
  // transfer command and is destroyed on return.
  CDlgTransfer dialog(direction, m_App, this);
  dialog.exec();
}

}  // namespace vek::cobbet
