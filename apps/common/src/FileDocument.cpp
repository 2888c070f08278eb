/*
 * Runs the file commands of a document (new, open, save, save as, close) as one flow: settle
 * unsaved changes, get a path from the views, then hand over to OnNewDocument, OnOpenDocument or
 * OnSaveDocument. The modified flag carries the outcome between the steps, so a save asked for on
 * the way counts as done only when the flag is clear afterwards. The views are optional: without
 * them the form counts as valid, browsing gives an empty path, which ends the command, and
 * notifications go nowhere.
 */
#include "appcommon/FileDocument.h"

#include <filesystem>
#include <system_error>

#include "appcommon/FileReason.h"
#include "appcommon/Messages.h"

namespace vek::app {

CFileDocument::CFileDocument(std::u16string_view programName) : m_Recent(programName) {
  m_Recent.Load();
}

void CFileDocument::SetPathName(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  m_PathName = ec ? path : full.lexically_normal().string();
  m_Recent.Add(m_PathName);
}

void CFileDocument::TakeFile(const std::string& path) {
  SetPathName(path);
  m_Modified = false;
  m_Untitled = false;
  StateChanged();
}

void CFileDocument::TakeUntitled() {
  m_PathName.clear();
  m_Modified = false;
  m_Untitled = true;
  StateChanged();
}

// An exception from work becomes false inside the guarded call, so it does not pass through the
// views' RunWaiting. The call writes to a local by reference, so RunWaiting must have finished it
// before returning.
bool CFileDocument::RunFileWork(const std::function<bool()>& work) {
  bool ok = false;
  const auto guarded = [&] {
    try {
      ok = work();
    } catch (...) {
      ok = false;
    }
  };
  if (m_Views)
    m_Views->RunWaiting(guarded);
  else
    guarded();
  return ok;
}

void CFileDocument::ShowFileFailure(bool save, std::u16string_view shownPath, std::u16string_view reason,
                                    EPromptIcon icon) {
  const std::u16string text = FormatMessage(LoadMessage(save ? IDS_FILE_NOT_WRITTEN : IDS_FILE_NOT_READ), shownPath);
  Prompt().Message(WithReason(text, reason), EPromptButtons::Ok, icon);
}

void CFileDocument::NoteDroppedCharacters(std::size_t dropped, std::u16string_view shownPath) {
  if (dropped > 0)
    Prompt().Message(FormatMessage(LoadMessage(IDS_TEXT_DROPPED), shownPath), EPromptButtons::Ok,
                     EPromptIcon::Information);
}

bool CFileDocument::SaveAndValidateForm() { return !m_Views || m_Views->SaveAndValidateForm(); }

std::string CFileDocument::BrowseOpen() { return m_Views ? m_Views->BrowseOpen() : std::string(); }

std::string CFileDocument::BrowseSave() { return m_Views ? m_Views->BrowseSave() : std::string(); }

void CFileDocument::StateChanged() {
  if (m_Views) m_Views->DocumentStateChanged();
}

void CFileDocument::RefreshForm() {
  if (m_Views) m_Views->RefreshForm();
}

void CFileDocument::ContentReplacing() {
  if (m_Views) m_Views->ContentReplacing();
}

bool CFileDocument::RefuseWhileTransfer() const {
  if (!m_TransferRunning) return false;
  Prompt().Message(LoadMessage(IDS_TRANSFER_RUNNING), EPromptButtons::Ok, EPromptIcon::Warning);
  return true;
}

void CFileDocument::SetModifiedFlag(bool modified) {
  if (m_Modified == modified) return;
  m_Modified = modified;
  StateChanged();
}

EPromptResult CFileDocument::AskToSave() {
  return Prompt().Message(FormatMessage(AskToSaveFormat(), GetTitle()), EPromptButtons::YesNoCancel,
                          EPromptIcon::Warning);
}

// True means the caller may replace the content. A flag still set after OnFileSave, as when the
// file dialog was cancelled, stops the command and keeps the changes.
bool CFileDocument::SaveModifiedFirst() {
  const EPromptResult answer = m_Modified ? AskToSave() : EPromptResult::No;
  if (answer == EPromptResult::Cancel) return false;
  if (answer == EPromptResult::Yes) {
    OnFileSave();
    if (m_Modified) return false;
  }
  return true;
}

void CFileDocument::OnFileNew() {
  if (!CanRunFileCommand()) return;
  if (SaveModifiedFirst()) OnNewDocument();
}

void CFileDocument::OnFileOpen() {
  if (!CanRunFileCommand() || !SaveModifiedFirst()) return;
  const std::string path = BrowseOpen();
  if (!path.empty()) OnOpenDocument(path);
}

void CFileDocument::OnFileSave() {
  if (!SaveAndValidateForm()) return;
  if (m_Untitled)
    OnFileSaveAs();
  else
    OnSaveDocument(m_PathName);
}

void CFileDocument::OnFileSaveAs() {
  const std::string path = BrowseSave();
  if (!path.empty()) OnSaveDocument(path);
}

bool CFileDocument::CanCloseFrame() {
  if (!CanRunFileCommand()) return false;
  // This runs before the flag is tested, so a change it brings into the document still leads to
  // the question.
  SaveAndValidateForm();  // its result does not stop the close
  const EPromptResult answer = m_Modified ? AskToSave() : EPromptResult::No;
  if (answer == EPromptResult::Cancel) return false;
  if (answer == EPromptResult::Yes) {
    OnFileSave();
    return !m_Modified;
  }
  return true;
}

}  // namespace vek::app
