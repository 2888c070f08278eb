#pragma once
// CTrellanApp: the editor's application object. It owns the options (loaded
// once at start, saved only by the preferences), the one document and the
// main frame, and is what the pages, the tree and the step sheet reach them
// through.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "trellan/AppOptions.h"
#include "trellan/TrellanDoc.h"

namespace vek::trellan {

class CMainFrame;
class CSheetEditStep;

// The help context of the sequence editor.
inline constexpr int kTrellanHelpContext = 2;

class CTrellanApp : public QObject {
  Q_OBJECT

 public:
  // Loads the options from the registry.
  CTrellanApp();
  ~CTrellanApp() override;

  static CTrellanApp* Instance();

  // Creates the frame, makes a new document or opens the one named by the
  // first argument, shows the frame and queues the start-up check. False
  // when the named document cannot be read (message 1002 has been shown):
  // the program then ends.
  bool InitInstance(const QStringList& arguments);

  CAppOptions& Options() { return m_Options; }
  CTrellanDoc& GetDocument() { return *m_Doc; }
  CMainFrame* MainFrame() const { return m_Frame.get(); }

  // The document's open step sheet, or null.
  CSheetEditStep* StepSheet() const;
  void SetStepSheet(CSheetEditStep* sheet);
  // Closes the step sheet at once (detached first, so it never touches a
  // step). With `settle`, a change typed into it and not applied is applied
  // or discarded as the user answers first.
  void CloseStepSheet(bool settle = true);

  void OnAppAbout();
  void OnPreferences();
  void OnHelp();

 private:
  CAppOptions m_Options;
  std::unique_ptr<CTrellanDoc> m_Doc;
  std::unique_ptr<CMainFrame> m_Frame;
  QPointer<QObject> m_StepSheet;  // a CSheetEditStep
};

}  // namespace vek::trellan
