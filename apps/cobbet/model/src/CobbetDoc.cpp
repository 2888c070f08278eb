/*
 * Carries out the document's commands on the memory data and keeps title, file path and form in
 * step with it. Open and save both pass through LoadOrSave, which shows the failure message
 * itself, and the new path is taken only after that succeeded.
 */
#include "cobbet/CobbetDoc.h"

#include <filesystem>

#include "appcommon/FileReason.h"
#include "appcommon/Messages.h"
#include "appcommon/WideText.h"
#include "cobbet/CobbetMessages.h"
#include "com/activation.h"

namespace vek::cobbet {
namespace {

constexpr const char16_t* kResourceManagers[] = {u"VISA.GlobalRM", u"AgilentRM.SRMCls"};

// Messages name a file by its full path.
std::u16string ShownPath(const std::string& path) {
  // The error_code overload does not throw; on an error the path is shown as it was given.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return app::FromUtf8(ec ? path : absolute.string());
}

}  // namespace

CCobbetDoc::CCobbetDoc() : app::CFileDocument(u"Cobbet") {
  for (const char16_t* progId : kResourceManagers) {
    // Success with a null pointer counts as a failure too, and the next name is tried.
    if (SUCCEEDED(com::CreateInstance(std::u16string_view(progId), &m_ResourceManager)) &&
        m_ResourceManager)
      break;
    m_ResourceManager.Reset();
  }
}

CCobbetDoc::~CCobbetDoc() = default;

void CCobbetDoc::TakePath(const std::string& path) {
  m_Title = app::FromUtf8(std::filesystem::path(path).filename().string());
  TakeFile(path);
}

bool CCobbetDoc::OnNewDocument() {
  m_MemoryData.ResetMemories();
  m_Title = kUntitled;
  TakeUntitled();
  RefreshForm();
  return true;
}

bool CCobbetDoc::OnOpenDocument(const std::string& path) {
  // A failed read returns here, so title and path still name the earlier file.
  if (!LoadOrSave(false, path)) return false;
  TakePath(path);
  RefreshForm();
  NoteDroppedCharacters(m_MemoryData.GetDroppedCharacterCount(), ShownPath(path));
  return true;
}

bool CCobbetDoc::OnSaveDocument(const std::string& path) {
  // When the form refuses, the save ends before the file is touched.
  if (!SaveAndValidateForm()) return false;
  if (!LoadOrSave(true, path)) return false;
  TakePath(path);
  return true;
}

bool CCobbetDoc::LoadOrSave(bool save, const std::string& path) {
  if (RunFileWork([&] { return m_MemoryData.LoadOrSave(save, path); })) return true;
  ShowFileFailure(save, ShownPath(path), m_MemoryData.GetFailureReason(), app::EPromptIcon::Error);
  return false;
}

void CCobbetDoc::CopyMemory(int number) {
  const STOREMEM* memory = Memory(number);
  if (!memory) return;
  // The clipboard is a separate record, so later edits of the memory do not change what a paste
  // gives.
  if (!m_Clipboard) m_Clipboard = std::make_unique<STOREMEM>();
  *m_Clipboard = *memory;
}

bool CCobbetDoc::PasteOverwrite(int number) {
  STOREMEM* memory = Memory(number);
  if (!memory || !m_Clipboard) return false;
  *memory = *m_Clipboard;
  RefreshForm();
  SetModifiedFlag(true);
  return true;
}

}  // namespace vek::cobbet
