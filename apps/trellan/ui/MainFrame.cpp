/*
 * Runs the main window: it sets up the commands once, then swaps the right-hand form whenever the
 * tree asks for another item. Commands go on to the app, the tree or the active Edit page, which
 * is looked up through m_Right each time. Saving, closing and loading new content first settle the
 * step sheet, whose pending change would otherwise be missed. When programs are replaced,
 * ContentReplacing comes before the new data and RefreshForm after it, because the Edit page keeps
 * a pointer to its program between refreshes.
 */
#include "MainFrame.h"

#include <QAction>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "FormProgSheet.h"
#include "Icons.h"
#include "LeftView.h"
#include "PageEdit.h"
#include "SheetEditStep.h"
#include "TrellanApp.h"
#include "appwidgets/FormBlank.h"
#include "appwidgets/QtText.h"
#include "appwidgets/StatusReason.h"
#include "appwidgets/ValidateBases.h"
#include "trellan/DriverAccess.h"
#include "trellan/TrellanMessages.h"

namespace vek::trellan {

CMainFrame::CMainFrame(CTrellanApp& app, QWidget* parent)
    : app::CSplitFrame(parent, app::ToQString(LoadMessage(IDS_APP_TITLE))), m_App(app) {
  setObjectName(QStringLiteral("Trellan"));
  setMinimumSize(600, 400);
  resize(860, 600);
  // Menus and toolbar name their actions by id, so the actions have to exist first.
  CreateActions();
  CreateMenus();

  m_Left = new CLeftView(app, *this, m_Splitter);
  // Narrower than its first 150 pixels only as far as the smallest window
  // needs to show the program form whole.
  m_Left->setMinimumWidth(110);
  // The blank form gives the right pane something to validate on the first selection, as
  // ShowFormForItem calls m_Right without a null test.
  SetUpPanes(m_Left, new app::CFormBlank(m_Splitter), {150, 700});
  DocumentStateChanged();
}

CMainFrame::~CMainFrame() = default;

QIcon CMainFrame::CommandIcon(QStyle::StandardPixmap which) const { return StandardIcon(which); }

void CMainFrame::CreateActions() {
  AddFrameActions();
  AddAction(ID_IMPORT_RILLO, tr("&Import Rillo Data..."),
            tr("Import program data created by Rillo software\nImport Rillo Data"), {}, &CMainFrame::OnImportRillo)
      ->setIcon(StandardIcon(QStyle::SP_ArrowDown));
  AddAction(ID_STEP_COPY, tr("&Copy"), tr("Copy the item currently selected to the Clipboard\nCopy"),
            QKeySequence(Qt::CTRL | Qt::Key_C), &CMainFrame::OnStepCopy)
      ->setIcon(StandardIcon(QStyle::SP_FileDialogDetailedView));
  AddAction(ID_PASTE_OVERWRITE, tr("&Paste As Overwrite"),
            tr("Overwrite the Clipboard contents at the current insertion\nPaste As Overwrite"),
            QKeySequence(Qt::CTRL | Qt::Key_V), &CMainFrame::OnPasteOverwrite)
      ->setIcon(StandardIcon(QStyle::SP_BrowserReload));
  AddAction(ID_PASTE_INSERT, tr("P&aste As Insert"),
            tr("Insert the Clipboard contents at the position currently selected\nPaste As Insert"),
            QKeySequence(Qt::CTRL | Qt::Key_E), &CMainFrame::OnPasteInsert)
      ->setIcon(StandardIcon(QStyle::SP_FileDialogNewFolder));
  AddAction(ID_STEP_PROPERTIES, tr("&Properties..."), tr("Edit step properties"), {}, &CMainFrame::OnStepProperties);
  AddAction(ID_COPY_PROGRAM, tr("&Copy Program..."), tr("Copy one program over another\nCopy Program"), {},
            &CMainFrame::OnCopyProgram);
  AddAction(ID_PREFERENCES, tr("Instrument Pre&ferences..."), tr("Configure application preferences"),
            QKeySequence(Qt::CTRL | Qt::Key_Comma), &CMainFrame::OnPreferences);
  AddAction(ID_HELP_INDEX, tr("&Help Index..."), tr("Shows online help for this application"), QKeySequence(Qt::Key_F1),
            &CMainFrame::OnHelp);
  AddAction(ID_APP_ABOUT, tr("&About Program Trellan..."),
            tr("Display program information, version number and copyright\nAbout"), {}, &CMainFrame::OnAbout)
      ->setIcon(StandardIcon(QStyle::SP_MessageBoxInformation));
}

void CMainFrame::CreateMenus() {
  AddCommandMenu(tr("&File"), {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, kSeparator, ID_IMPORT_RILLO,
                               kSeparator, ID_APP_EXIT});
  QMenu* edit = AddCommandMenu(tr("&Edit"), {ID_STEP_COPY, ID_PASTE_OVERWRITE, ID_PASTE_INSERT, kSeparator,
                                             ID_COPY_PROGRAM, ID_IMPORT_RILLO, kSeparator, ID_PREFERENCES});
  // What can be copied or pasted depends on the selected rows and the document's clipboard, so the
  // states are worked out afresh each time the menu opens.
  connect(edit, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
  QToolBar* tools = AddCommandBar({ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_IMPORT_RILLO, kSeparator, ID_STEP_COPY,
                                   ID_PASTE_OVERWRITE, ID_PASTE_INSERT, kSeparator, ID_APP_ABOUT});
  AddViewMenu(tools);
  AddCommandMenu(tr("&Help"), {ID_HELP_INDEX, ID_APP_ABOUT});
}

void CMainFrame::OnInitialUpdate() { m_Left->FillProgramTree(); }

// A zero timer fires only when control is back in the event loop, so the prompts do not hold up
// the caller. With the frame as context, the call is dropped if the frame is destroyed first.
void CMainFrame::QueueStartupCheck() { QTimer::singleShot(0, this, &CMainFrame::OnStartupCheck); }

void CMainFrame::OnStartupCheck() {
  // A stored model ends the check here, so a registration problem is reported at this point only
  // when no model is stored.
  if (!m_App.Options().Model.empty()) return;
  // No stored instrument is also what a state directory without the
  // registrations (or one that cannot be made) looks like: say that first,
  // since no instrument could be checked or reached before it is mended.
  if (const std::u16string problem = DriverRegistrationProblem(); !problem.empty())
    app::Prompt().Message(problem, app::EPromptButtons::Ok, app::EPromptIcon::Warning);
  const app::EPromptResult answer =
      app::Prompt().Message(LoadMessage(IDS_MODEL_NOT_DEFINED), app::EPromptButtons::YesNo, app::EPromptIcon::Question);
  if (answer == app::EPromptResult::Yes) OnPreferences();
}

// Null while the blank form is shown; callers use that as their test for an open program sheet.
CFormProgSheet* CMainFrame::ProgSheet() const { return qobject_cast<CFormProgSheet*>(m_Right); }

bool CMainFrame::ShowFormForItem(EFormKind kind, const QString& itemText, int programNumber) {
  // Validation also writes the old form's fields into its program, so it has to run while that
  // form still exists. On false nothing has been replaced, and AcceptItem passes the refusal on to
  // the tree.
  if (!m_Right->SaveAndValidate()) return false;
  // The old form goes first, so nothing of it outlives the switch.
  m_App.CloseStepSheet();
  app::CValidateFormView* form = nullptr;
  if (kind == EFormKind::kProgSheet) {
    auto* sheet = new CFormProgSheet(m_App);
    sheet->SetProgramNumber(programNumber);
    form = sheet;
    // Connected before PutRightForm takes the sheet, so a state change it reports from then on
    // reaches the frame.
    connect(sheet, &CFormProgSheet::CommandStatesChanged, this, &CMainFrame::UpdateCommandStates);
  } else {
    form = new app::CFormBlank;
  }
  PutRightForm(form, itemText);
  // A reason still on display refers to the form that has just been replaced.
  app::ClearStatusReason(this);
  return true;
}

void CMainFrame::UpdateCommandStates() {
  CPageEdit* page = ActiveEditPage();
  // Without an active Edit page a default STEPCOMMANDS is used, the same value the page returns
  // when it has no program.
  const CPageEdit::STEPCOMMANDS states = page ? page->StepCommandStates() : CPageEdit::STEPCOMMANDS{};
  Action(ID_STEP_COPY)->setEnabled(states.Copy);
  Action(ID_PASTE_OVERWRITE)->setEnabled(states.PasteOverwrite);
  Action(ID_PASTE_INSERT)->setEnabled(states.PasteInsert);
  // Needs only the page, not a selected row: OnEditStep returns by itself when no row is selected.
  Action(ID_STEP_PROPERTIES)->setEnabled(page != nullptr);
}

bool CMainFrame::SettleStepSheet() {
  CSheetEditStep* sheet = m_App.StepSheet();
  // No open sheet means nothing is pending, so the caller may go on. False stops the save, the new
  // content or the close that asked.
  return !sheet || sheet->SettleChanges(true);
}

// A change pending in the step sheet is applied (or discarded, as the user
// answers) before the form's values are taken.
bool CMainFrame::SaveAndValidateForm() { return SettleStepSheet() && m_Right->SaveAndValidate(); }

void CMainFrame::RefreshForm() {
  // New content (New, Open, an import or a copy): earlier refusals are moot.
  app::ClearStatusReason(this);
  // The present form is refilled in place, not rebuilt, so it picks up the new programs after
  // ContentReplacing made it let go of the old ones.
  m_Right->OnInitialUpdate();
  // Comes after the refill, because the states are read from the page's new program and selection.
  UpdateCommandStates();
}

void CMainFrame::ContentReplacing() {
  // The step sheet goes first, as it is attached to a step of a program about to be replaced.
  // Until RefreshForm, the detached Edit page has no program and its step commands return at once.
  m_App.CloseStepSheet();
  if (CFormProgSheet* sheet = ProgSheet()) sheet->DetachPrograms();
}

std::string CMainFrame::BrowseOpen() { return BrowseFile(false, tr("Trellan File (*.tlan)"), QStringLiteral("tlan")); }

std::string CMainFrame::BrowseSave() { return BrowseFile(true, tr("Trellan File (*.tlan)"), QStringLiteral("tlan")); }

app::CFileDocument& CMainFrame::FileDocument() { return m_App.GetDocument(); }

// The tree keeps its 150 pixels; the form takes the rest.
QList<int> CMainFrame::FirstShowSizes(int total) const { return {150, std::max(total - 150, 150)}; }

bool CMainFrame::QueryNewContent() { return SettleStepSheet(); }

bool CMainFrame::QueryCloseFrame() {
  // The order counts: the step sheet's change is settled before the base class runs its own
  // closing checks, so they see the change if it was applied.
  if (!SettleStepSheet() || !app::CSplitFrame::QueryCloseFrame()) return false;
  // Reached only when both checks agreed, so a refused close leaves the sheet open. Any pending
  // change has been settled by now.
  m_App.CloseStepSheet(false);
  return true;
}

void CMainFrame::OnAbout() { m_App.OnAppAbout(); }
void CMainFrame::OnHelp() { m_App.OnHelp(); }
void CMainFrame::OnPreferences() { m_App.OnPreferences(); }
// Import and copy work on the selected program, which the tree view knows, so they go there and
// not to the app.
void CMainFrame::OnImportRillo() { m_Left->OnImportRillo(); }
void CMainFrame::OnCopyProgram() { m_Left->OnCopyProgram(); }

// The page's commands refuse what is not possible themselves and report
// changed command states; the frame only passes them on.
CPageEdit* CMainFrame::ActiveEditPage() const {
  // Fetched anew on every call, since ShowFormForItem replaces the form and a kept pointer would
  // dangle.
  CFormProgSheet* sheet = ProgSheet();
  return sheet ? sheet->ActiveEditPage() : nullptr;
}

void CMainFrame::OnStepCopy() {
  if (CPageEdit* page = ActiveEditPage()) page->OnEditCopy();
}

void CMainFrame::OnPasteOverwrite() {
  if (CPageEdit* page = ActiveEditPage()) page->OnPasteOverwrite();
}

void CMainFrame::OnPasteInsert() {
  if (CPageEdit* page = ActiveEditPage()) page->OnPasteInsert();
}

void CMainFrame::OnStepProperties() {
  if (CPageEdit* page = ActiveEditPage()) page->OnEditStep();
}

void CMainFrame::FocusLeftPane() { m_Left->SetTreeFocus(); }

void CMainFrame::FocusRightPane() {
  // The focus chain runs in a ring through the whole window, so the next widget after a form
  // without children lies outside it. The ancestor test catches that case, and the form itself
  // takes the focus.
  QWidget* first = m_Right->nextInFocusChain();
  if (first && m_Right->isAncestorOf(first))
    first->setFocus(Qt::TabFocusReason);
  else
    m_Right->setFocus(Qt::TabFocusReason);
}

}  // namespace vek::trellan
