#include "MainFrame.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include "FormProgSheet.h"
#include "LeftView.h"
#include "PageEdit.h"
#include "Icons.h"
#include "TrellanApp.h"
#include "appwidgets/QtText.h"
#include "appwidgets/ValidateBases.h"
#include "trellan/TrellanMessages.h"

namespace vek::trellan {

CMainFrame::CMainFrame(CTrellanApp& app, QWidget* parent) : QMainWindow(parent), m_App(app) {
  setObjectName(QStringLiteral("Trellan"));
  setMinimumSize(600, 400);
  resize(860, 600);
  CreateActions();
  CreateMenus();

  m_Splitter = new QSplitter(Qt::Horizontal, this);
  m_Splitter->setChildrenCollapsible(false);
  m_Left = new CLeftView(app, *this, m_Splitter);
  m_Left->setMinimumWidth(150);
  m_Right = new CFormBlank(m_Splitter);
  m_Splitter->addWidget(m_Left);
  m_Splitter->addWidget(m_Right);
  m_Splitter->setStretchFactor(0, 0);
  m_Splitter->setStretchFactor(1, 1);
  m_Splitter->setSizes({150, 700});
  setCentralWidget(m_Splitter);

  auto* status = statusBar();
  for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
    auto* label = new QLabel(QString::fromLatin1(indicator), status);
    label->setEnabled(false);
    status->addPermanentWidget(label);
  }
  status->showMessage(tr("Ready"));
  DocumentStateChanged();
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
  AddAction(ID_FILE_NEW, tr("&New"), tr("Create a new document\nNew"), QKeySequence(Qt::CTRL | Qt::Key_N), &CMainFrame::OnFileNew)
      ->setIcon(StandardIcon(QStyle::SP_FileIcon));
  AddAction(ID_FILE_OPEN, tr("&Open..."), tr("Open an existing document\nOpen"), QKeySequence(Qt::CTRL | Qt::Key_O), &CMainFrame::OnFileOpen)
      ->setIcon(StandardIcon(QStyle::SP_DialogOpenButton));
  AddAction(ID_FILE_SAVE, tr("&Save"), tr("Save the active document\nSave"), QKeySequence(Qt::CTRL | Qt::Key_S), &CMainFrame::OnFileSave)
      ->setIcon(StandardIcon(QStyle::SP_DialogSaveButton));
  AddAction(ID_FILE_SAVE_AS, tr("Save &As..."), tr("Save the active document with a new name\nSave As"), {}, &CMainFrame::OnFileSaveAs);
  AddAction(ID_IMPORT_RILLO, tr("&Import Rillo Data..."), tr("Import program data created by Rillo software\nImport Rillo Data"), {}, &CMainFrame::OnImportRillo)
      ->setIcon(StandardIcon(QStyle::SP_ArrowDown));
  AddAction(ID_APP_EXIT, tr("E&xit"), tr("Quit the application; prompts to save documents\nExit"), {}, &CMainFrame::OnExit);
  AddAction(ID_STEP_COPY, tr("&Copy"), tr("Copy the item currently selected to the Clipboard\nCopy"), QKeySequence(Qt::CTRL | Qt::Key_C), &CMainFrame::OnStepCopy)
      ->setIcon(StandardIcon(QStyle::SP_FileDialogDetailedView));
  AddAction(ID_PASTE_OVERWRITE, tr("&Paste As Overwrite"), tr("Overwrite the Clipboard contents at the current insertion\nPaste As Overwrite"), QKeySequence(Qt::CTRL | Qt::Key_V), &CMainFrame::OnPasteOverwrite)
      ->setIcon(StandardIcon(QStyle::SP_BrowserReload));
  AddAction(ID_PASTE_INSERT, tr("P&aste As Insert"), tr("Insert the Clipboard contents at the position currently selected\nPaste As Insert"), QKeySequence(Qt::CTRL | Qt::Key_E), &CMainFrame::OnPasteInsert)
      ->setIcon(StandardIcon(QStyle::SP_FileDialogNewFolder));
  AddAction(ID_STEP_PROPERTIES, tr("&Properties..."), tr("Edit step properties"), {}, &CMainFrame::OnStepProperties);
  AddAction(ID_COPY_PROGRAM, tr("&Copy Program..."), tr("Copy one program over another\nCopy Program"), {}, &CMainFrame::OnCopyProgram);
  AddAction(ID_PREFERENCES, tr("Instrument Pre&ferences..."), tr("Configure application preferences"), QKeySequence(Qt::CTRL | Qt::Key_Comma), &CMainFrame::OnPreferences);
  AddAction(ID_HELP_INDEX, tr("&Help Index..."), tr("Shows online help for this application"), QKeySequence(Qt::Key_F1), &CMainFrame::OnHelp);
  AddAction(ID_APP_ABOUT, tr("&About Program Trellan..."), tr("Display program information, version number and copyright\nAbout"), {}, &CMainFrame::OnAbout)
      ->setIcon(StandardIcon(QStyle::SP_MessageBoxInformation));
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
  file->addAction(Action(ID_IMPORT_RILLO));
  file->addSeparator();
  file->addAction(Action(ID_APP_EXIT));

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  edit->addAction(Action(ID_STEP_COPY));
  edit->addAction(Action(ID_PASTE_OVERWRITE));
  edit->addAction(Action(ID_PASTE_INSERT));
  edit->addSeparator();
  edit->addAction(Action(ID_COPY_PROGRAM));
  edit->addAction(Action(ID_IMPORT_RILLO));
  edit->addSeparator();
  edit->addAction(Action(ID_PREFERENCES));
  connect(edit, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);

  QToolBar* tools = addToolBar(tr("Toolbar"));
  tools->setObjectName(QStringLiteral("toolbar"));
  tools->setIconSize(QSize(16, 16));
  tools->addAction(Action(ID_FILE_NEW));
  tools->addAction(Action(ID_FILE_OPEN));
  tools->addAction(Action(ID_FILE_SAVE));
  tools->addAction(Action(ID_IMPORT_RILLO));
  tools->addSeparator();
  tools->addAction(Action(ID_STEP_COPY));
  tools->addAction(Action(ID_PASTE_OVERWRITE));
  tools->addAction(Action(ID_PASTE_INSERT));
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

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(Action(ID_HELP_INDEX));
  help->addAction(Action(ID_APP_ABOUT));
}

void CMainFrame::OnInitialUpdate() { m_Left->FillProgramTree(); }

void CMainFrame::QueueStartupCheck() {
  QTimer::singleShot(0, this, &CMainFrame::OnStartupCheck);
}

void CMainFrame::OnStartupCheck() {
  if (!m_App.Options().Model.empty()) return;
  const app::PromptResult answer = app::Prompt().Message(
      LoadMessage(IDS_MODEL_NOT_DEFINED), app::PromptButtons::YesNo, app::PromptIcon::Question);
  if (answer == app::PromptResult::Yes) OnPreferences();
}

CFormProgSheet* CMainFrame::ProgSheet() const { return qobject_cast<CFormProgSheet*>(m_Right); }

bool CMainFrame::ShowFormForItem(EFormKind kind, const QString& itemText, int programNumber) {
  if (!m_Right->SaveAndValidate()) return false;
  // The old form goes first, so nothing of it outlives the switch.
  m_App.CloseStepSheet();
  app::CValidateFormView* form = nullptr;
  if (kind == EFormKind::kProgSheet) {
    auto* sheet = new CFormProgSheet(m_App);
    sheet->SetProgramNumber(programNumber);
    form = sheet;
    connect(sheet, &CFormProgSheet::CommandStatesChanged, this, &CMainFrame::UpdateCommandStates);
  } else {
    form = new CFormBlank;
  }
  form->setWindowTitle(itemText);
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
  CPageEdit* page = nullptr;
  if (CFormProgSheet* sheet = ProgSheet()) page = sheet->ActiveEditPage();
  Action(ID_STEP_COPY)->setEnabled(page && page->CanCopy());
  Action(ID_PASTE_OVERWRITE)->setEnabled(page && page->CanPasteOverwrite());
  Action(ID_PASTE_INSERT)->setEnabled(page && page->CanPasteInsert());
  Action(ID_STEP_PROPERTIES)->setEnabled(page != nullptr);
}

bool CMainFrame::RunCommand(ECommand id) {
  UpdateCommandStates();
  QAction* action = Action(id);
  if (!action || !action->isEnabled()) return false;
  action->trigger();
  return true;
}

bool CMainFrame::SaveAndValidateForm() { return m_Right->SaveAndValidate(); }

void CMainFrame::RefreshForm() {
  m_Right->OnInitialUpdate();
  UpdateCommandStates();
}

void CMainFrame::ProgramsReplacing() {
  m_App.CloseStepSheet();
  if (CFormProgSheet* sheet = ProgSheet()) sheet->DetachPrograms();
}

std::string CMainFrame::BrowseOpen() {
  if (m_BrowseHook) return m_BrowseHook(false);
  const QString path = QFileDialog::getOpenFileName(this, tr("Open"), QString(),
                                                    tr("Trellan File (*.tlan)"));
  return path.toStdString();
}

std::string CMainFrame::BrowseSave() {
  if (m_BrowseHook) return m_BrowseHook(true);
  QFileDialog dialog(this, tr("Save As"), QString(), tr("Trellan File (*.tlan)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("tlan"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

void CMainFrame::DocumentStateChanged() {
  const CTrellanDoc& doc = m_App.GetDocument();
  setWindowTitle(app::ToQString(doc.GetTitle()) + QStringLiteral("[*] - ") +
                 app::ToQString(LoadMessage(IDS_APP_TITLE)));
  setWindowModified(doc.IsModified());
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (m_Shown) return;
  m_Shown = true;
  // The tree keeps its 150 pixels; the form takes the rest.
  const int total = m_Splitter->width();
  m_Splitter->setSizes({150, std::max(total - 150, 150)});
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!m_App.GetDocument().CanCloseFrame()) {
    event->ignore();
    return;
  }
  m_App.CloseStepSheet();
  event->accept();
}

void CMainFrame::OnFileNew() { m_App.GetDocument().OnFileNew(); }
void CMainFrame::OnFileOpen() { m_App.GetDocument().OnFileOpen(); }
void CMainFrame::OnFileSave() { m_App.GetDocument().OnFileSave(); }
void CMainFrame::OnFileSaveAs() { m_App.GetDocument().OnFileSaveAs(); }
void CMainFrame::OnExit() { close(); }
void CMainFrame::OnAbout() { m_App.OnAppAbout(); }
void CMainFrame::OnHelp() { m_App.OnHelp(); }
void CMainFrame::OnPreferences() { m_App.OnPreferences(); }
void CMainFrame::OnImportRillo() { m_Left->OnImportRillo(); }
void CMainFrame::OnCopyProgram() { m_Left->OnCopyProgram(); }

void CMainFrame::OnStepCopy() {
  UpdateCommandStates();
  if (!Action(ID_STEP_COPY)->isEnabled()) return;
  ProgSheet()->ActiveEditPage()->OnEditCopy();
  UpdateCommandStates();
}

void CMainFrame::OnPasteOverwrite() {
  UpdateCommandStates();
  if (!Action(ID_PASTE_OVERWRITE)->isEnabled()) return;
  ProgSheet()->ActiveEditPage()->OnPasteOverwrite();
}

void CMainFrame::OnPasteInsert() {
  UpdateCommandStates();
  if (!Action(ID_PASTE_INSERT)->isEnabled()) return;
  ProgSheet()->ActiveEditPage()->OnPasteInsert();
}

void CMainFrame::OnStepProperties() {
  UpdateCommandStates();
  if (!Action(ID_STEP_PROPERTIES)->isEnabled()) return;
  ProgSheet()->ActiveEditPage()->OnEditStep();
}

void CMainFrame::OnNextPane() {
  if (m_Left->isAncestorOf(QApplication::focusWidget())) {
    QWidget* first = m_Right->nextInFocusChain();
    if (first && m_Right->isAncestorOf(first)) first->setFocus(Qt::TabFocusReason);
    else m_Right->setFocus(Qt::TabFocusReason);
  } else {
    m_Left->SetTreeFocus();
  }
}

}  // namespace vek::trellan
