#pragma once
// CMainFrame: the editor's main window: menus, toolbar, status bar, the
// accelerators, and a splitter with the program tree on the left and the
// form of the selected item on the right.
#include <string>

#include "appwidgets/SplitFrame.h"
#include "trellan/TrellanDoc.h"

namespace vek::trellan {

class CTrellanApp;
class CLeftView;
class CFormProgSheet;
class CPageEdit;

// Command ids of the menus, toolbar and accelerators: the frame's own
// (New, Open, ... Status Bar) and the editor's.
using enum app::EFrameCommand;
enum ECommand {
  ID_PASTE_OVERWRITE = 32790,
  ID_PASTE_INSERT = 32791,
  ID_STEP_COPY = 32794,
  ID_STEP_PROPERTIES = 32795,
  ID_IMPORT_RILLO = 32796,
  ID_COPY_PROGRAM = 32799,
  ID_PREFERENCES = 32800,
};

enum class EFormKind { kBlank, kProgSheet };

class CMainFrame : public app::CSplitFrame {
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
  CFormProgSheet* ProgSheet() const;
  // The Edit page when it is the sheet's active page, else null.
  CPageEdit* ActiveEditPage() const;
  CLeftView* LeftView() const { return m_Left; }

  void UpdateCommandStates() override;

  // app::IDocumentViews
  bool SaveAndValidateForm() override;
  void RefreshForm() override;
  void ContentReplacing() override;
  std::string BrowseOpen() override;
  std::string BrowseSave() override;

 protected:
  app::CFileDocument& FileDocument() override;
  // New and Open ask about a change pending in the step sheet before the
  // document's own question, which then covers it.
  bool QueryNewContent() override;
  QIcon CommandIcon(QStyle::StandardPixmap which) const override;
  // The step sheet closes with the window.
  bool QueryCloseFrame() override;
  QList<int> FirstShowSizes(int total) const override;
  void FocusLeftPane() override;
  // The form's first field, not the form itself.
  void FocusRightPane() override;

 private:
  void CreateActions();
  // The step sheet's pending change applied or discarded; false: the user
  // stays on it.
  bool SettleStepSheet();
  void CreateMenus();
  void OnAbout();
  void OnHelp();
  void OnPreferences();
  void OnImportRillo();
  void OnCopyProgram();
  void OnStepCopy();
  void OnPasteOverwrite();
  void OnPasteInsert();
  void OnStepProperties();

  CTrellanApp& m_App;
  CLeftView* m_Left = nullptr;
};

}  // namespace vek::trellan
