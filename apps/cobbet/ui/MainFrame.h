#pragma once
// CMainFrame: the setup-memory tool's main window: menus, toolbar, status
// bar, and a splitter with the memory tree on the left and the form of the
// selected item on the right. It is the document's site for what needs a
// window (file dialogs, the right-hand form, the title).
#include <QMainWindow>
#include <functional>
#include <map>
#include <string>

#include "cobbet/CobbetDoc.h"

class QAction;
class QSplitter;

namespace vek::app {
class CValidateFormView;
}

namespace vek::cobbet {

class CCobbetApp;
class CLeftView;
class CFormMemData;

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
  ID_TRANSFER_UPLOAD = 32775,
  ID_TRANSFER_DOWNLOAD = 32776,
  ID_PREFERENCES = 32779,
  ID_PASTE_OVERWRITE = 32790,
  ID_EDIT_COPY = 32794,
};

class CMainFrame : public QMainWindow, public ICobbetDocSite {
  Q_OBJECT

 public:
  explicit CMainFrame(CCobbetApp& app, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // The tree's first fill: the root selected, the blank form shown.
  void OnInitialUpdate();

  // The pane switch for a tree item's text: a number 0 or more shows the
  // memory form for that memory, anything else the blank form.
  bool ShowFormForItem(const QString& itemText);
  app::CValidateFormView* RightView() const { return m_Right; }
  CFormMemData* MemoryForm() const;
  CLeftView* LeftView() const { return m_Left; }

  QAction* Action(ECommand id) const;
  // Runs a command as its menu item would: not when it is disabled.
  bool RunCommand(ECommand id);
  void UpdateCommandStates();

  // File dialogs and the transfer dialog; tests put their own in place.
  using BrowseHook = std::function<std::string(bool save)>;
  void SetBrowseHook(BrowseHook hook) { m_BrowseHook = std::move(hook); }
  using TransferHook = std::function<void(int direction)>;
  void SetTransferHook(TransferHook hook) { m_TransferHook = std::move(hook); }

  // ICobbetDocSite
  bool SaveAndValidateRightPane() override;
  void RefreshRightPane() override;
  std::string BrowseOpen() override;
  std::string BrowseSave() override;
  void DocumentChanged() override;
  void WaitCursor(bool on) override;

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
  void OnEditCopy();
  void OnPasteOverwrite();
  void OnUpload();
  void OnDownload();
  void OnTransfer(int direction);
  void OnNextPane();

  CCobbetApp& m_App;
  QSplitter* m_Splitter = nullptr;
  CLeftView* m_Left = nullptr;
  app::CValidateFormView* m_Right = nullptr;
  std::map<int, QAction*> m_Actions;
  BrowseHook m_BrowseHook;
  TransferHook m_TransferHook;
  bool m_Shown = false;
};

}  // namespace vek::cobbet
