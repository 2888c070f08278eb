#pragma once
// CMainFrame: the editor's main window: menus, toolbar, status bar, the
// accelerators, and a splitter with the program tree on the left and the
// form of the selected item on the right.
#include <QMainWindow>
#include <functional>
#include <map>
#include <string>

#include "trellan/TrellanDoc.h"

class QAction;
class QSplitter;

namespace vek::app {
class CValidateFormView;
}

namespace vek::trellan {

class CTrellanApp;
class CLeftView;
class CFormProgSheet;

// Command ids of the menus, toolbar and accelerators.
enum ECommand {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_APP_EXIT = 57665,
  ID_APP_ABOUT = 57664,
  ID_HELP_INDEX = 57666,
  ID_HELP = 57670,
  ID_NEXT_PANE = 57680,
  ID_PREV_PANE = 57681,
  ID_VIEW_TOOLBAR = 59392,
  ID_VIEW_STATUS_BAR = 59393,
  ID_PASTE_OVERWRITE = 32790,
  ID_PASTE_INSERT = 32791,
  ID_STEP_COPY = 32794,
  ID_STEP_PROPERTIES = 32795,
  ID_IMPORT_RILLO = 32796,
  ID_COPY_PROGRAM = 32799,
  ID_PREFERENCES = 32800,
};

enum class EFormKind { kBlank, kProgSheet };

class CMainFrame : public QMainWindow, public IDocumentViews {
  Q_OBJECT

 public:
  explicit CMainFrame(CTrellanApp& app, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // The tree's first fill (selects the root, which shows the blank form).
  void OnInitialUpdate();
  // Queues the check that sends the user to the preferences when no model
  // is stored; it runs once the window is shown.
  void QueueStartupCheck();
  void OnStartupCheck();

  // The pane switch: the current form must pass its validation first.
  bool ShowFormForItem(EFormKind kind, const QString& itemText, int programNumber);
  app::CValidateFormView* RightView() const { return m_Right; }
  CFormProgSheet* ProgSheet() const;
  CLeftView* LeftView() const { return m_Left; }

  QAction* Action(ECommand id) const;
  // Runs a command as its menu item would: not when it is disabled.
  bool RunCommand(ECommand id);
  // Recomputes which commands are enabled.
  void UpdateCommandStates();

  // File dialogs; tests put their own answers in place.
  using BrowseHook = std::function<std::string(bool save)>;
  void SetBrowseHook(BrowseHook hook) { m_BrowseHook = std::move(hook); }

  // IDocumentViews
  bool SaveAndValidateForm() override;
  void RefreshForm() override;
  void ProgramsReplacing() override;
  std::string BrowseOpen() override;
  std::string BrowseSave() override;
  void DocumentStateChanged() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  QAction* AddAction(ECommand id, const QString& text, const QString& prompt,
                     const QKeySequence& keys, void (CMainFrame::*handler)());
  void OnFileNew();
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  void OnExit();
  void OnAbout();
  void OnHelp();
  void OnPreferences();
  void OnImportRillo();
  void OnCopyProgram();
  void OnStepCopy();
  void OnPasteOverwrite();
  void OnPasteInsert();
  void OnStepProperties();
  void OnNextPane();

  CTrellanApp& m_App;
  QSplitter* m_Splitter = nullptr;
  CLeftView* m_Left = nullptr;
  app::CValidateFormView* m_Right = nullptr;
  std::map<int, QAction*> m_Actions;
  BrowseHook m_BrowseHook;
  bool m_Shown = false;
};

}  // namespace vek::trellan
