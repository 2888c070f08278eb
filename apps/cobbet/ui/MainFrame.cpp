#include "MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <algorithm>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "CobbetApp.h"
#include "DlgTransfer.h"
#include "FormBlank.h"
#include "FormMemData.h"
#include "LeftView.h"
#include "appwidgets/QtText.h"
#include "appwidgets/ValidateBases.h"
#include "cobbet/CobbetMessages.h"

namespace vek::cobbet {
namespace {

const QString kFilter = QStringLiteral("Cobbet File (*.cbet)");

// The table of forms: a text that reads as a number 0 or more is a memory.
bool ReadMemoryNumber(const QString& text, int& number) {
  bool ok = false;
  number = text.trimmed().toInt(&ok);
  return ok && number >= 0;
}

}  // namespace

CMainFrame::CMainFrame(CCobbetApp& app, QWidget* parent) : QMainWindow(parent), m_App(app) {
  setObjectName(QStringLiteral("Trellan"));  // the frame's window class name
  setMinimumSize(300, 200);
  resize(760, 620);
  CreateActions();
  CreateMenus();

  m_Splitter = new QSplitter(Qt::Horizontal, this);
  m_Splitter->setChildrenCollapsible(false);
  m_Left = new CLeftView(app, *this, m_Splitter);
  m_Left->setMinimumWidth(120);
  m_Right = new CFormBlank(m_Splitter);
  m_Splitter->addWidget(m_Left);
  m_Splitter->addWidget(m_Right);
  m_Splitter->setStretchFactor(0, 0);
  m_Splitter->setStretchFactor(1, 1);
  m_Splitter->setSizes({150, 610});
  setCentralWidget(m_Splitter);

  auto* status = statusBar();
  for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
    auto* label = new QLabel(QString::fromLatin1(indicator), status);
    label->setEnabled(false);
    status->addPermanentWidget(label);
  }
  status->showMessage(tr("Ready"));
  DocumentChanged();
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::AddAction(ECommand id, const QString& text, const QString& prompt,
                               const QKeySequence& keys, void (CMainFrame::*handler)()) {
  auto* action = new QAction(text, this);
  action->setStatusTip(prompt.section(QLatin1Char('\n'), 0, 0));
  const QString tip = prompt.section(QLatin1Char('\n'), 1, 1);
  if (!tip.isEmpty()) action->setToolTip(tip);
  if (!keys.isEmpty()) action->setShortcut(keys);
  if (handler) connect(action, &QAction::triggered, this, handler);
  m_Actions[id] = action;
  addAction(action);
  return action;
}

QAction* CMainFrame::Action(ECommand id) const {
  auto it = m_Actions.find(id);
  return it == m_Actions.end() ? nullptr : it->second;
}

void CMainFrame::CreateActions() {
  QStyle* s = style();
  AddAction(ID_FILE_NEW, tr("&New"), tr("Create a new document\nNew"), QKeySequence(Qt::CTRL | Qt::Key_N), &CMainFrame::OnFileNew)
      ->setIcon(s->standardIcon(QStyle::SP_FileIcon));
  AddAction(ID_FILE_OPEN, tr("&Open..."), tr("Open an existing document\nOpen"), QKeySequence(Qt::CTRL | Qt::Key_O), &CMainFrame::OnFileOpen)
      ->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
  AddAction(ID_FILE_SAVE, tr("&Save"), tr("Save the active document\nSave"), QKeySequence(Qt::CTRL | Qt::Key_S), &CMainFrame::OnFileSave)
      ->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
  AddAction(ID_FILE_SAVE_AS, tr("Save &As..."), tr("Save the active document with a new name\nSave As"), {}, &CMainFrame::OnFileSaveAs);
  AddAction(ID_APP_EXIT, tr("E&xit"), tr("Quit the application; prompts to save documents\nExit"), {}, &CMainFrame::OnExit);
  AddAction(ID_EDIT_COPY, tr("&Copy"), tr("Copy the item currently selected to the Clipboard\nCopy"), QKeySequence(Qt::CTRL | Qt::Key_C), &CMainFrame::OnEditCopy)
      ->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
  AddAction(ID_PASTE_OVERWRITE, tr("&Paste As Overwrite"), tr("Overwrite the Clipboard contents at the current insertion\nPaste As Overwrite"), QKeySequence(Qt::CTRL | Qt::Key_V), &CMainFrame::OnPasteOverwrite)
      ->setIcon(s->standardIcon(QStyle::SP_BrowserReload));
  // The item has no handler and so stays disabled.
  AddAction(ID_PREFERENCES, tr("Pre&ferences..."), tr("Configure application preferences"), {}, nullptr)->setEnabled(false);
  AddAction(ID_TRANSFER_UPLOAD, tr("&Upload..."), tr("Uploads store memory contents to the instrument\nUpload"), {}, &CMainFrame::OnUpload)
      ->setIcon(s->standardIcon(QStyle::SP_ArrowUp));
  AddAction(ID_TRANSFER_DOWNLOAD, tr("&Download..."), tr("Downloads store memory contents from the instrument\nDownload"), {}, &CMainFrame::OnDownload)
      ->setIcon(s->standardIcon(QStyle::SP_ArrowDown));
  AddAction(ID_HELP_INDEX, tr("&Help Index..."), tr("Shows online help for this application"), {}, &CMainFrame::OnHelp);
  AddAction(ID_HELP, tr("Help"), {}, QKeySequence(Qt::Key_F1), &CMainFrame::OnHelp);
  AddAction(ID_APP_ABOUT, tr("&About Cobbet..."), tr("Display program information, version number and copyright\nAbout"), {}, &CMainFrame::OnAbout)
      ->setIcon(s->standardIcon(QStyle::SP_MessageBoxInformation));
  AddAction(ID_NEXT_PANE, tr("Next Pane"), {}, QKeySequence(Qt::Key_F6), &CMainFrame::OnNextPane);
  AddAction(ID_PREV_PANE, tr("Previous Pane"), {}, QKeySequence(Qt::SHIFT | Qt::Key_F6), &CMainFrame::OnNextPane);
}

void CMainFrame::CreateMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(Action(ID_FILE_NEW));
  file->addAction(Action(ID_FILE_OPEN));
  file->addAction(Action(ID_FILE_SAVE));
  file->addAction(Action(ID_FILE_SAVE_AS));
  file->addSeparator();
  file->addAction(Action(ID_APP_EXIT));

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  edit->addAction(Action(ID_EDIT_COPY));
  edit->addAction(Action(ID_PASTE_OVERWRITE));
  edit->addSeparator();
  edit->addAction(Action(ID_PREFERENCES));
  connect(edit, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);

  QToolBar* tools = addToolBar(tr("Toolbar"));
  tools->setObjectName(QStringLiteral("toolbar"));
  tools->setIconSize(QSize(16, 16));
  tools->addAction(Action(ID_FILE_NEW));
  tools->addAction(Action(ID_FILE_OPEN));
  tools->addAction(Action(ID_FILE_SAVE));
  tools->addSeparator();
  tools->addAction(Action(ID_EDIT_COPY));
  tools->addAction(Action(ID_PASTE_OVERWRITE));
  tools->addSeparator();
  tools->addAction(Action(ID_TRANSFER_UPLOAD));
  tools->addAction(Action(ID_TRANSFER_DOWNLOAD));
  tools->addSeparator();
  tools->addAction(Action(ID_APP_ABOUT));

  QMenu* view = menuBar()->addMenu(tr("&View"));
  QAction* toolbar = tools->toggleViewAction();
  toolbar->setText(tr("&Toolbar"));
  m_Actions[ID_VIEW_TOOLBAR] = toolbar;
  view->addAction(toolbar);
  auto* statusAction = new QAction(tr("&Status Bar"), this);
  statusAction->setCheckable(true);
  statusAction->setChecked(true);
  connect(statusAction, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
  m_Actions[ID_VIEW_STATUS_BAR] = statusAction;
  view->addAction(statusAction);

  QMenu* transfer = menuBar()->addMenu(tr("&Transfer"));
  transfer->addAction(Action(ID_TRANSFER_UPLOAD));
  transfer->addAction(Action(ID_TRANSFER_DOWNLOAD));

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(Action(ID_HELP_INDEX));
  help->addSeparator();
  help->addAction(Action(ID_APP_ABOUT));
}

void CMainFrame::OnInitialUpdate() {
  m_Left->FillMemoryTree();
  UpdateCommandStates();
}

CFormMemData* CMainFrame::MemoryForm() const { return qobject_cast<CFormMemData*>(m_Right); }

bool CMainFrame::ShowFormForItem(const QString& itemText) {
  if (!m_Right->SaveAndValidate()) return false;
  int number = 0;
  app::CValidateFormView* form = nullptr;
  if (ReadMemoryNumber(itemText, number)) {
    auto* memory = new CFormMemData(m_App);
    form = memory;
  } else {
    form = new CFormBlank;
  }
  form->setWindowTitle(itemText);
  form->SetItemNumber(number);
  const QList<int> sizes = m_Splitter->sizes();
  app::CValidateFormView* old = m_Right;
  m_Splitter->replaceWidget(1, form);
  m_Right = form;
  delete old;
  m_Splitter->setSizes(sizes);
  form->OnInitialUpdate();
  UpdateCommandStates();
  return true;
}

void CMainFrame::UpdateCommandStates() {
  Action(ID_EDIT_COPY)->setEnabled(m_Left->CanCopy());
  Action(ID_PASTE_OVERWRITE)->setEnabled(m_Left->CanPasteOverwrite());
}

bool CMainFrame::RunCommand(ECommand id) {
  UpdateCommandStates();
  QAction* action = Action(id);
  if (!action || !action->isEnabled()) return false;
  action->trigger();
  return true;
}

bool CMainFrame::SaveAndValidateRightPane() { return m_Right->SaveAndValidate(); }

void CMainFrame::RefreshRightPane() {
  m_Right->OnInitialUpdate();
  UpdateCommandStates();
}

std::string CMainFrame::BrowseOpen() {
  if (m_BrowseHook) return m_BrowseHook(false);
  QFileDialog dialog(this, tr("Open"), QString(), kFilter);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("cbet"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

std::string CMainFrame::BrowseSave() {
  if (m_BrowseHook) return m_BrowseHook(true);
  QFileDialog dialog(this, tr("Save As"), QString(), kFilter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("cbet"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

void CMainFrame::DocumentChanged() {
  const CCobbetDoc& doc = m_App.GetDocument();
  setWindowTitle(app::ToQString(doc.GetTitle()) + QStringLiteral("[*] - ") +
                 app::ToQString(LoadMessage(IDS_APP_TITLE)));
  setWindowModified(doc.IsModified());
}

void CMainFrame::WaitCursor(bool on) {
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!m_App.GetDocument().CanCloseFrame()) {
    event->ignore();
    return;
  }
  event->accept();
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (m_Shown) return;
  m_Shown = true;
  // The tree keeps a narrow column; the form takes the rest.
  const int total = m_Splitter->width();
  const int left = std::min(160, total / 3);
  m_Splitter->setSizes({left, total - left});
}

void CMainFrame::OnFileNew() { m_App.GetDocument().OnFileNew(); }
void CMainFrame::OnFileOpen() { m_App.GetDocument().OnFileOpen(); }
void CMainFrame::OnFileSave() { m_App.GetDocument().OnFileSave(); }
void CMainFrame::OnFileSaveAs() { m_App.GetDocument().OnFileSaveAs(); }
void CMainFrame::OnExit() { close(); }
void CMainFrame::OnAbout() { m_App.OnAppAbout(); }
void CMainFrame::OnHelp() { m_App.OnHelp(); }

void CMainFrame::OnEditCopy() {
  m_Left->OnEditCopy();
  UpdateCommandStates();
}

void CMainFrame::OnPasteOverwrite() { m_Left->OnEditPasteOverwrite(); }

void CMainFrame::OnUpload() { OnTransfer(static_cast<int>(ETransferDirection::kUpload)); }
void CMainFrame::OnDownload() { OnTransfer(static_cast<int>(ETransferDirection::kDownload)); }

void CMainFrame::OnTransfer(int direction) {
  if (m_TransferHook) {
    m_TransferHook(direction);
    return;
  }
  CDlgTransfer dialog(static_cast<ETransferDirection>(direction), m_App, this);
  dialog.exec();
}

void CMainFrame::OnNextPane() {
  if (m_Left->isAncestorOf(QApplication::focusWidget()))
    m_Right->setFocus(Qt::TabFocusReason);
  else
    m_Left->SetTreeFocus();
}

}  // namespace vek::cobbet
