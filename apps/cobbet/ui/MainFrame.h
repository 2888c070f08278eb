#pragma once
// CMainFrame: the setup-memory tool's main window: menus, toolbar, status
// bar, and a splitter with the memory tree on the left and the form of the
// selected item on the right. It is the document's views for what needs a
// window (file dialogs, the right-hand form, the title, the wait cursor).
#include <string>

#include "appwidgets/SplitFrame.h"
#include "cobbet/CobbetDoc.h"
#include "cobbet/MemoryTransfer.h"

namespace vek::cobbet {

class CCobbetApp;
class CLeftView;
class CFormMemData;

// Command ids: the frame's own (New, Open, ... Status Bar) and the tool's.
using enum app::EFrameCommand;
enum ECommand {
  ID_TRANSFER_UPLOAD = 32775,
  ID_TRANSFER_DOWNLOAD = 32776,
  ID_PREFERENCES = 32779,
  ID_PASTE_OVERWRITE = 32790,
  ID_EDIT_COPY = 32794,
};

class CMainFrame : public app::CSplitFrame {
  Q_OBJECT

 public:
  explicit CMainFrame(CCobbetApp& app, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // The tree's first fill: the root selected, the blank form shown.
  void OnInitialUpdate();

  // The pane switch for a tree item's text: a number 0 or more shows the
  // memory form for that memory, anything else the blank form.
  bool ShowFormForItem(const QString& itemText);
  CFormMemData* MemoryForm() const;
  CLeftView* LeftView() const { return m_Left; }

  void UpdateCommandStates() override;

  // app::IDocumentViews
  bool SaveAndValidateForm() override;
  void RefreshForm() override;
  std::string BrowseOpen() override;
  std::string BrowseSave() override;

 protected:
  app::CFileDocument& FileDocument() override;
  QList<int> FirstShowSizes(int total) const override;
  void FocusLeftPane() override;

 private:
  void CreateActions();
  void CreateMenus();
  void OnAbout();
  void OnHelp();
  void OnEditCopy();
  void OnPasteOverwrite();
  void OnUpload();
  void OnDownload();
  void OnTransfer(ETransferDirection direction);

  CCobbetApp& m_App;
  CLeftView* m_Left = nullptr;
};

}  // namespace vek::cobbet
