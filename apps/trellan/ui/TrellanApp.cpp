/*
 * Starts and ends the editor: the constructor loads the options and builds the document on them,
 * InitInstance adds the frame, and the destructor takes the sheet and frame down before the
 * document goes. The step sheet is held by a QPointer, which turns null if the sheet is deleted
 * elsewhere.
 */
#include "TrellanApp.h"

#include <QApplication>

#include "MainFrame.h"
#include "SheetEditStep.h"
#include "SheetPreferences.h"
#include "appwidgets/AboutBox.h"
#include "appwidgets/HelpWindow.h"
#include "appwidgets/ProgramMain.h"
#include "appwidgets/QtText.h"
#include "trellan/TrellanMessages.h"

#ifndef TRELLAN_VERSION
#define TRELLAN_VERSION ""
#endif

namespace vek::trellan {
namespace {

CTrellanApp* g_App = nullptr;

}  // namespace

CTrellanApp::CTrellanApp() {
  m_Options.Load();
  m_Doc = std::make_unique<CTrellanDoc>(m_Options);
  g_App = this;
}

CTrellanApp::~CTrellanApp() {
  // At shutdown a change not yet applied is dropped without asking.
  CloseStepSheet(false);
  // The document outlives the frame, so it must let go of it first.
  if (m_Frame) m_Doc->SetViews(nullptr);
  m_Frame.reset();
  if (g_App == this) g_App = nullptr;
}

CTrellanApp* CTrellanApp::Instance() { return g_App; }

bool CTrellanApp::InitInstance(const QStringList& arguments) {
  QApplication::setApplicationName(app::ToQString(LoadMessage(IDS_APP_TITLE)));
  m_Frame = std::make_unique<CMainFrame>(*this);
  m_Doc->SetViews(m_Frame.get());
  if (!app::OpenStartDocument(*m_Doc, arguments)) {
    m_Frame.reset();
    return false;
  }
  m_Frame->OnInitialUpdate();
  m_Frame->show();
  m_Frame->QueueStartupCheck();
  return true;
}

CSheetEditStep* CTrellanApp::StepSheet() const { return static_cast<CSheetEditStep*>(m_StepSheet.data()); }

void CTrellanApp::SetStepSheet(CSheetEditStep* sheet) { m_StepSheet = sheet; }

void CTrellanApp::CloseStepSheet(bool settle) {
  CSheetEditStep* sheet = StepSheet();
  if (!sheet) return;
  // Closing cannot be cancelled here: the change is applied or discarded.
  if (settle) sheet->SettleChanges(false);
  m_StepSheet = nullptr;
  // deleteLater frees the sheet only once control returns to the event loop, and the step may be
  // gone by then, so the sheet is detached now.
  sheet->AttachStep(nullptr, nullptr, 0);
  sheet->hide();
  sheet->deleteLater();
}

void CTrellanApp::OnAppAbout() {
  app::CAboutBox box(app::ToQString(LoadMessage(IDS_APP_TITLE)), QStringLiteral(TRELLAN_VERSION),
                     QObject::tr("Sequence programs for the Vek electronic loads."), m_Frame.get());
  box.exec();
}

void CTrellanApp::OnPreferences() {
  CSheetPreferences sheet(m_Options, m_Frame.get());
  sheet.exec();
}

void CTrellanApp::OnHelp() { app::CHelpWindow::ShowHelp(kTrellanHelpContext, m_Frame.get()); }

}  // namespace vek::trellan
