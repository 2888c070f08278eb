/*
 * Carries the set of programs through new, open and save. New and open both announce the change
 * through ProgramsReplacing before they touch the programs, then set the document's file state and
 * refresh the form. Reading and writing go through ReadOrWrite, and a failure ends in
 * ShowFileMessage.
 */
#include "trellan/TrellanDoc.h"

#include <filesystem>

#include "appcommon/FileReason.h"
#include "appcommon/WideText.h"
#include "trellan/TrellanMessages.h"

namespace vek::trellan {

CTrellanDoc::CTrellanDoc(CAppOptions& options)
    : app::CFileDocument(u"Trellan"), m_Options(options) {
  m_Data.ResetPrograms();
}

std::u16string CTrellanDoc::GetTitle() const {
  if (m_PathName.empty()) return std::u16string(LoadMessage(IDS_UNTITLED));
  return app::FromUtf8(std::filesystem::path(m_PathName).filename().string());
}

void CTrellanDoc::ProgramsReplacing() { ContentReplacing(); }

// The data is a parameter because opening reads into a set of its own, while saving writes m_Data.
bool CTrellanDoc::ReadOrWrite(CXmlDocData& data, bool save, const std::string& path) {
  return RunFileWork([&] { return data.LoadOrSave(save, path); });
}

bool CTrellanDoc::LoadOrSave(bool save, const std::string& path) {
  if (ReadOrWrite(m_Data, save, path)) return true;
  ShowFileMessage(save, path, m_Data.GetFailureReason());
  return false;
}

void CTrellanDoc::ShowFileMessage(bool save, const std::string& path, std::u16string_view reason) {
  ShowFileFailure(save, app::FromUtf8(path), reason, app::EPromptIcon::Warning);
}

std::u16string_view CTrellanDoc::AskToSaveFormat() const { return LoadMessage(IDP_ASK_TO_SAVE); }

bool CTrellanDoc::OnNewDocument() {
  // Has to come before the reset, which destroys the old programs.
  ProgramsReplacing();
  m_Data.ResetPrograms();
  TakeUntitled();
  RefreshForm();
  return true;
}

bool CTrellanDoc::OnOpenDocument(const std::string& path) {
  // The read builds a separate set and replaces the programs only when the
  // whole file was read, so the windows are told only then.
  CXmlDocData probe;
  if (!ReadOrWrite(probe, false, path)) {
    ShowFileMessage(false, path, probe.GetFailureReason());  // the open set stays as it was
    return false;
  }
  ProgramsReplacing();
  // Only the programs change sides. The notes on dropped and replaced values stay in the probe and
  // are read from it below, and the old programs live until the probe goes at the end of the
  // method.
  m_Data.Programs().Swap(probe.Programs());
  TakeFile(path);
  RefreshForm();
  NoteDroppedCharacters(probe.GetDroppedCharacterCount(), app::FromUtf8(path));
  if (const std::u16string replaced = probe.DescribeReplacedValues(); !replaced.empty())
    app::Prompt().Message(
        app::WithReason(app::FormatMessage(LoadMessage(IDS_VALUES_REPLACED), app::FromUtf8(path)), replaced),
        app::EPromptButtons::Ok, app::EPromptIcon::Information);
  return true;
}

bool CTrellanDoc::OnSaveDocument(const std::string& path) {
  // A form that refuses its input stops the save before the file is touched.
  if (!SaveAndValidateForm()) return false;
  if (!LoadOrSave(true, path)) return false;
  // Reached only after a successful write, so a failed save doesn't take on the new path.
  TakeFile(path);
  return true;
}

}  // namespace vek::trellan
