/*
 * Brings the tool up in the order options, COM, document, frame and takes it down in reverse, as
 * the document's resource manager needs COM. InitInstance joins the document to a new frame before
 * it opens the start document. The view getters give null while there is no frame.
 */
#include "CobbetApp.h"

#include <QApplication>

#include "LeftView.h"
#include "MainFrame.h"
#include "appwidgets/AboutBox.h"
#include "appwidgets/HelpWindow.h"
#include "appwidgets/ProgramMain.h"
#include "appwidgets/QtText.h"
#include "cobbet/CobbetMessages.h"
#include "com/activation.h"

#ifndef COBBET_VERSION
#define COBBET_VERSION ""
#endif

namespace vek::cobbet {
namespace {

CCobbetApp* g_App = nullptr;

}  // namespace

CCobbetApp::CCobbetApp() : m_Options(std::make_unique<CAppOptions>()) {
  // S_FALSE, for a thread already initialised, counts as success and must be paired with
  // CoUninitialize as well; after a failure that call must not be made, hence the flag.
  m_ComInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  m_Doc = std::make_unique<CCobbetDoc>();
  g_App = this;
}

CCobbetApp::~CCobbetApp() {
  if (m_Frame) m_Doc->SetViews(nullptr);
  m_Frame.reset();
  m_Doc.reset();  // the resource manager goes before COM
  if (m_ComInitialised) CoUninitialize();
  if (g_App == this) g_App = nullptr;
  m_Options.reset();  // writes the options back
}

CCobbetApp* CCobbetApp::Instance() { return g_App; }

bool CCobbetApp::InitInstance(const QStringList& arguments) {
  QApplication::setApplicationName(app::ToQString(LoadMessage(IDS_APP_TITLE)));
  m_Frame = std::make_unique<CMainFrame>(*this);
  m_Doc->SetViews(m_Frame.get());
  m_Frame->OnInitialUpdate();
  if (!app::OpenStartDocument(*m_Doc, arguments)) {
    m_Frame.reset();
    return false;
  }
  // Shown only once the start document is open, so a failed start puts up no main window.
  m_Frame->show();
  return true;
}

CLeftView* CCobbetApp::GetLeftView() const { return m_Frame ? m_Frame->LeftView() : nullptr; }

app::CValidateFormView* CCobbetApp::GetRightView() const { return m_Frame ? m_Frame->RightView() : nullptr; }

void CCobbetApp::OnAppAbout() {
  app::CAboutBox box(app::ToQString(LoadMessage(IDS_APP_TITLE)), QStringLiteral(COBBET_VERSION),
                     QObject::tr("Setup memories of the Vek electronic loads."), m_Frame.get());
  box.exec();
}

void CCobbetApp::OnHelp() { app::CHelpWindow::ShowHelp(kCobbetHelpContext, m_Frame.get()); }

}  // namespace vek::cobbet
