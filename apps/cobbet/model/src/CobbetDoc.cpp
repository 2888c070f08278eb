#include "cobbet/CobbetDoc.h"

#include <filesystem>

#include "appcommon/Messages.h"
#include "appcommon/WideText.h"
#include "cobbet/CobbetMessages.h"
#include "com/activation.h"

namespace vek::cobbet {
namespace {

constexpr const char16_t* kResourceManagers[] = {u"VISA.GlobalRM", u"AgilentRM.SRMCls"};
constexpr std::u16string_view kAskToSave = u"Save changes to %s?";

}  // namespace

CCobbetDoc::CCobbetDoc() {
  for (const char16_t* progId : kResourceManagers) {
    if (SUCCEEDED(com::CreateInstance(std::u16string_view(progId), &m_ResourceManager)) &&
        m_ResourceManager)
      break;
    m_ResourceManager.Reset();
  }
}

CCobbetDoc::~CCobbetDoc() = default;

bool CCobbetDoc::SaveAndValidate() { return !m_Site || m_Site->SaveAndValidateRightPane(); }

void CCobbetDoc::Refresh() {
  if (m_Site) m_Site->RefreshRightPane();
}

void CCobbetDoc::Changed() {
  if (m_Site) m_Site->DocumentChanged();
}

void CCobbetDoc::SetModifiedFlag(bool modified) {
  if (m_Modified == modified) return;
  m_Modified = modified;
  Changed();
}

void CCobbetDoc::TakePath(const std::string& path) {
  m_PathName = path;
  m_Title = app::FromUtf8(std::filesystem::path(path).filename().string());
  m_Modified = false;
  m_Untitled = false;
  if (m_Site) m_Site->AddToRecentFiles(path);
  Changed();
}

bool CCobbetDoc::OnNewDocument() {
  m_MemoryData.ResetMemories();
  m_Title = kUntitled;
  m_PathName.clear();
  m_Modified = false;
  m_Untitled = true;
  Changed();
  Refresh();
  return true;
}

bool CCobbetDoc::OnOpenDocument(const std::string& path) {
  if (!LoadOrSave(false, path)) return false;
  TakePath(path);
  Refresh();
  return true;
}

bool CCobbetDoc::OnSaveDocument(const std::string& path) {
  if (!SaveAndValidate()) return false;
  if (!LoadOrSave(true, path)) return false;
  TakePath(path);
  return true;
}

bool CCobbetDoc::LoadOrSave(bool save, const std::string& path) {
  if (m_Site) m_Site->WaitCursor(true);
  bool ok = false;
  try {
    ok = m_MemoryData.LoadOrSave(save, path);
  } catch (...) {
    ok = false;
  }
  if (m_Site) m_Site->WaitCursor(false);
  if (!ok) {
    const int id = save ? app::IDS_FILE_NOT_WRITTEN : app::IDS_FILE_NOT_READ;
    std::string shown = path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (!ec) shown = absolute.string();
    app::Prompt().Message(app::FormatMessage(LoadMessage(id), app::FromUtf8(shown)),
                          app::PromptButtons::Ok, app::PromptIcon::Error);
  }
  return ok;
}

app::PromptResult CCobbetDoc::AskToSave() {
  return app::Prompt().Message(app::FormatMessage(kAskToSave, m_Title),
                               app::PromptButtons::YesNoCancel, app::PromptIcon::Warning);
}

void CCobbetDoc::OnFileNew() {
  const app::PromptResult answer = m_Modified ? AskToSave() : app::PromptResult::No;
  if (answer == app::PromptResult::Cancel) return;
  if (answer == app::PromptResult::Yes) {
    OnFileSave();
    if (m_Modified) return;
  }
  OnNewDocument();
}

void CCobbetDoc::OnFileOpen() {
  const app::PromptResult answer = m_Modified ? AskToSave() : app::PromptResult::No;
  if (answer == app::PromptResult::Cancel) return;
  if (answer == app::PromptResult::Yes) {
    OnFileSave();
    if (m_Modified) return;
  }
  const std::string path = m_Site ? m_Site->BrowseOpen() : std::string();
  if (!path.empty()) OnOpenDocument(path);
}

void CCobbetDoc::OnFileSave() {
  if (!SaveAndValidate()) return;
  if (m_Untitled)
    OnFileSaveAs();
  else
    OnSaveDocument(m_PathName);
}

void CCobbetDoc::OnFileSaveAs() {
  const std::string path = m_Site ? m_Site->BrowseSave() : std::string();
  if (!path.empty()) OnSaveDocument(path);
}

bool CCobbetDoc::CanCloseFrame() {
  SaveAndValidate();
  const app::PromptResult answer = m_Modified ? AskToSave() : app::PromptResult::No;
  switch (answer) {
    case app::PromptResult::Yes:
      OnFileSave();
      return !m_Modified;
    case app::PromptResult::Cancel:
      return false;
    default:
      return true;
  }
}

void CCobbetDoc::CopyMemory(int number) {
  const STOREMEM* memory = Memory(number);
  if (!memory) return;
  if (!m_Clipboard) m_Clipboard = std::make_unique<STOREMEM>();
  *m_Clipboard = *memory;
}

bool CCobbetDoc::PasteOverwrite(int number) {
  STOREMEM* memory = Memory(number);
  if (!memory || !m_Clipboard) return false;
  *memory = *m_Clipboard;
  Refresh();
  SetModifiedFlag(true);
  return true;
}

}  // namespace vek::cobbet
