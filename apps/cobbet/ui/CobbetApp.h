#pragma once
// CCobbetApp: the setup-memory tool's application object. It reads the
// options first, initialises COM for its thread, owns the one document and
// the main frame, and writes the options back when it ends.
#include <QObject>
#include <QStringList>
#include <array>
#include <memory>

#include "cobbet/AppOptions.h"
#include "cobbet/CobbetDoc.h"

namespace vek::app {
class CValidateFormView;
}

namespace vek::cobbet {

class CMainFrame;
class CLeftView;

// The help context of the setup-memory tool.
inline constexpr int kCobbetHelpContext = 3;

class CCobbetApp : public QObject {
  Q_OBJECT

 public:
  CCobbetApp();
  ~CCobbetApp() override;

  static CCobbetApp* Instance();

  // Creates the frame, makes a new document or opens the one the first
  // argument names, and shows the frame. False when the named document
  // cannot be read (message 1002 has been shown).
  bool InitInstance(const QStringList& arguments);

  CAppOptions& Options() { return *m_Options; }
  // The memory form's column widths but the last (which fills the rest),
  // kept from one shown memory to the next.
  std::array<int, 3>& MemoryFormColumnWidths() { return m_MemoryFormColumnWidths; }
  CCobbetDoc& GetDocument() { return *m_Doc; }
  CMainFrame* MainFrame() const { return m_Frame.get(); }
  CLeftView* GetLeftView() const;
  app::CValidateFormView* GetRightView() const;

  void OnAppAbout();
  void OnHelp();

 private:
  std::array<int, 3> m_MemoryFormColumnWidths{120, 100, 100};
  // Constructed first and destroyed last, so that the options are written
  // after everything else has ended.
  std::unique_ptr<CAppOptions> m_Options;
  bool m_ComInitialised = false;
  std::unique_ptr<CCobbetDoc> m_Doc;
  std::unique_ptr<CMainFrame> m_Frame;
};

}  // namespace vek::cobbet
