/*
 * Provides the main window with two panes side by side, its commands, menus, toolbar and status
 * bar, and ties them to the current document. Commands are registered by id in one map, from which
 * the menus and the toolbar are then filled, so the actions have to exist first. SetUpPanes places
 * the two panes, and PutRightForm later swaps the right one. File commands go to the document,
 * which is also asked before the window closes and supplies the title.
 */
#include "appwidgets/SplitFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <utility>

#include "appcommon/FileDocument.h"
#include "appwidgets/QtText.h"
#include "appwidgets/ValidateBases.h"
#include "appwidgets/WaitCursor.h"

namespace vek::app {

CSplitFrame::CSplitFrame(QWidget* parent, QString programTitle)
    : QMainWindow(parent), m_ProgramTitle(std::move(programTitle)) {
  m_Splitter = new QSplitter(Qt::Horizontal, this);
  // Neither pane can be dragged down to nothing.
  m_Splitter->setChildrenCollapsible(false);
}

CSplitFrame::~CSplitFrame() = default;

QIcon CSplitFrame::CommandIcon(QStyle::StandardPixmap which) const { return style()->standardIcon(which); }

// The prompt holds the status bar text and the tooltip, parted by a line break: "Create a new
// document\nNew" gives the tooltip "New". Without a second part Qt makes the tooltip from the
// action's text.
QAction* CSplitFrame::AddAction(int id, const QString& text, const QString& prompt, const QKeySequence& keys,
                                std::nullptr_t) {
  auto* action = new QAction(text, this);
  action->setStatusTip(prompt.section(QLatin1Char('\n'), 0, 0));
  const QString tip = prompt.section(QLatin1Char('\n'), 1, 1);
  if (!tip.isEmpty()) action->setToolTip(tip);
  if (!keys.isEmpty()) action->setShortcut(keys);
  m_Actions[id] = action;
  // Adding the action to the frame itself makes its shortcut work even when no menu or toolbar
  // holds it.
  addAction(action);
  return action;
}

// New and Open replace the content, so both ask QueryNewContent first and do nothing when it
// refuses.
void CSplitFrame::AddFrameActions() {
  const auto command = [this](int id, const QString& text, const QString& prompt, const QKeySequence& keys,
                              std::function<void()> run) {
    QAction* action = AddAction(id, text, prompt, keys, nullptr);
    connect(action, &QAction::triggered, this, std::move(run));
    return action;
  };
  command(ID_FILE_NEW, tr("&New"), tr("Create a new document\nNew"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
    if (QueryNewContent()) FileDocument().OnFileNew();
  })->setIcon(CommandIcon(QStyle::SP_FileIcon));
  command(ID_FILE_OPEN, tr("&Open..."), tr("Open an existing document\nOpen"), QKeySequence(Qt::CTRL | Qt::Key_O),
          [this] {
            if (QueryNewContent()) FileDocument().OnFileOpen();
          })
      ->setIcon(CommandIcon(QStyle::SP_DialogOpenButton));
  command(ID_FILE_SAVE, tr("&Save"), tr("Save the active document\nSave"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
    FileDocument().OnFileSave();
  })->setIcon(CommandIcon(QStyle::SP_DialogSaveButton));
  command(ID_FILE_SAVE_AS, tr("Save &As..."), tr("Save the active document with a new name\nSave As"), {},
          [this] { FileDocument().OnFileSaveAs(); });
  command(ID_APP_EXIT, tr("E&xit"), tr("Quit the application; prompts to save documents\nExit"), {},
          [this] { close(); });
  command(ID_NEXT_PANE, tr("Next Pane"), {}, QKeySequence(Qt::Key_F6), [this] { OnNextPane(); });
  // With two panes, forwards and backwards lead to the same one, so both keys share OnNextPane.
  command(ID_PREV_PANE, tr("Previous Pane"), {}, QKeySequence(Qt::SHIFT | Qt::Key_F6), [this] { OnNextPane(); });
}

QAction* CSplitFrame::Action(int id) const {
  auto it = m_Actions.find(id);
  return it == m_Actions.end() ? nullptr : it->second;
}

// States are refreshed first, so that isEnabled speaks for the present moment. An unknown or
// disabled command returns false and does not run.
bool CSplitFrame::RunCommand(int id) {
  UpdateCommandStates();
  QAction* action = Action(id);
  if (!action || !action->isEnabled()) return false;
  action->trigger();
  return true;
}

// Every id other than kSeparator must already be in the action map, since Action gives nullptr for
// one it does not know.
QMenu* CSplitFrame::AddCommandMenu(const QString& title, std::initializer_list<int> ids) {
  QMenu* menu = menuBar()->addMenu(title);
  for (int id : ids) {
    if (id == kSeparator)
      menu->addSeparator();
    else
      menu->addAction(Action(id));
  }
  return menu;
}

QToolBar* CSplitFrame::AddCommandBar(std::initializer_list<int> ids) {
  QToolBar* tools = addToolBar(tr("Toolbar"));
  tools->setObjectName(QStringLiteral("toolbar"));
  tools->setIconSize(QSize(16, 16));
  for (int id : ids) {
    if (id == kSeparator)
      tools->addSeparator();
    else
      tools->addAction(Action(id));
  }
  return tools;
}

void CSplitFrame::AddViewMenu(QToolBar* tools) {
  QMenu* view = menuBar()->addMenu(tr("&View"));
  // The toolbar's own toggle action keeps its check mark in step however the bar is shown or
  // hidden. The status bar offers none, so its action is made by hand and drives the bar one way.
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
}

void CSplitFrame::SetUpPanes(QWidget* left, CValidateFormView* right, const QList<int>& sizes) {
  m_LeftPane = left;
  m_Right = right;
  m_Splitter->addWidget(left);
  m_Splitter->addWidget(right);
  // When the window is resized, the left pane keeps its width and the right one takes the
  // difference.
  m_Splitter->setStretchFactor(0, 0);
  m_Splitter->setStretchFactor(1, 1);
  m_Splitter->setSizes(sizes);
  setCentralWidget(m_Splitter);

  auto* status = statusBar();
  for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
    auto* label = new QLabel(QString::fromLatin1(indicator), status);
    label->setEnabled(false);
    status->addPermanentWidget(label);
  }
  status->showMessage(tr("Ready"));
}

// The frame owns the form in the right pane. The old form is deleted at once, not later, so this
// must not be called from a handler of that form still in progress.
void CSplitFrame::PutRightForm(CValidateFormView* form, const QString& title) {
  form->setWindowTitle(title);
  // Read before the swap and put back after it, so the divider stays where the user left it.
  const QList<int> sizes = m_Splitter->sizes();
  CValidateFormView* old = m_Right;
  m_Splitter->replaceWidget(1, form);
  // The member moves to the new form before the old one is deleted, so it never points to a
  // deleted form.
  m_Right = form;
  delete old;
  m_Splitter->setSizes(sizes);
  form->OnInitialUpdate();
  UpdateCommandStates();
}

// Takes the folder of the open document or, if it has no path yet, of the first recent file:
// "/data/run/a.txt" gives "/data/run". Empty when there is neither, or when the folder no longer
// exists.
QString CSplitFrame::DocumentFolder() {
  const CFileDocument& doc = FileDocument();
  std::string path = doc.GetPathName();
  if (path.empty() && !doc.RecentFiles().Files().empty()) path = doc.RecentFiles().Files().front();
  if (path.empty()) return {};
  const QFileInfo file(QString::fromStdString(path));
  return file.absoluteDir().exists() ? file.absolutePath() : QString();
}

// An empty result means the user cancelled. A hook, when set, answers in place of the dialog. For
// saving, the document's present file name is filled in.
std::string CSplitFrame::BrowseFile(bool save, const QString& filter, const QString& suffix) {
  if (m_BrowseHook) return m_BrowseHook(save);
  QFileDialog dialog(this, save ? tr("Save As") : tr("Open"), DocumentFolder(), filter);
  if (save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!FileDocument().GetPathName().empty())
      dialog.selectFile(QFileInfo(QString::fromStdString(FileDocument().GetPathName())).fileName());
  } else {
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  dialog.setDefaultSuffix(suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

void CSplitFrame::DocumentStateChanged() {
  const CFileDocument& doc = FileDocument();
  // "[*]" is Qt's place for the modified mark: a title "a" in program "P" shows as "a* - P" while
  // modified and "a - P" otherwise.
  setWindowTitle(ToQString(doc.GetTitle()) + QStringLiteral("[*] - ") + m_ProgramTitle);
  setWindowModified(doc.IsModified());
}

bool CSplitFrame::QueryCloseFrame() { return FileDocument().CanCloseFrame(); }

// Ignoring the event keeps the window open; the Exit command comes through here too, by way of
// close.
void CSplitFrame::closeEvent(QCloseEvent* event) {
  if (!QueryCloseFrame()) {
    event->ignore();
    return;
  }
  event->accept();
}

void CSplitFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The split is computed on the first show only, from the splitter's actual width. Showing the
  // window again after hiding it must not undo the user's own split.
  if (m_Shown) return;
  m_Shown = true;
  m_Splitter->setSizes(FirstShowSizes(m_Splitter->width()));
}

void CSplitFrame::FocusRightPane() { m_Right->setFocus(Qt::TabFocusReason); }

void CSplitFrame::OnNextPane() {
  // The left pane itself counts as well as the widgets inside it. When nothing has the focus the
  // test is false, and the left pane gets it.
  if (m_LeftPane->isAncestorOf(QApplication::focusWidget()))
    FocusRightPane();
  else
    FocusLeftPane();
}

// The work runs in the calling thread, and the wait cursor is taken back when it returns or
// throws.
void CSplitFrame::RunWaiting(const std::function<void()>& work) {
  CWaitCursor wait;
  work();
}

}  // namespace vek::app
