#pragma once
// CFileDocument: the File commands both programs' documents carry out the
// same way: New, Open, Save, Save As and the question before changes are
// discarded, over the file state (path, untitled, modified). What differs
// (reading and writing the data, the file dialogs, the form's validation)
// each document supplies. A successful open or save records the path in the
// program's recent-file profile. No window code here: what a document needs
// of its windows goes through IDocumentViews, which the main window installs.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "appcommon/Prompt.h"
#include "appcommon/RecentFileList.h"

namespace vek::app {

// What a document needs of the windows that show it.
class IDocumentViews {
 public:
  virtual ~IDocumentViews() = default;
  // The right-hand form's SaveAndValidate.
  virtual bool SaveAndValidateForm() = 0;
  // The right-hand form's first-update routine (it shows the data anew).
  virtual void RefreshForm() = 0;
  // Before the document's data is replaced or changed as a whole: no window
  // may keep a pointer into it past this.
  virtual void ContentReplacing() {}
  // The file dialogs; empty when the user cancels.
  virtual std::string BrowseOpen() = 0;
  virtual std::string BrowseSave() = 0;
  // Title, path or modified flag changed.
  virtual void DocumentStateChanged() {}
  // Runs work the user waits for (a file read or write) under the wait cursor.
  virtual void RunWaiting(const std::function<void()>& work) { work(); }
};

class CFileDocument {
 public:
  // programName keys the recent-file profile ("Trellan", "Cobbet"); the
  // list is read back here, as the program starts.
  explicit CFileDocument(std::u16string_view programName);
  CFileDocument(const CFileDocument&) = delete;
  CFileDocument& operator=(const CFileDocument&) = delete;
  virtual ~CFileDocument() = default;

  // The windows (not owned); null while there are none.
  void SetViews(IDocumentViews* views) { m_Views = views; }
  IDocumentViews* Views() const { return m_Views; }

  void OnFileNew();
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  virtual bool OnNewDocument() = 0;
  virtual bool OnOpenDocument(const std::string& path) = 0;
  virtual bool OnSaveDocument(const std::string& path) = 0;
  // Before the main window closes: false keeps it open.
  bool CanCloseFrame();
  // "Save changes to <title>?" with Yes, No and Cancel.
  app::EPromptResult AskToSave();

  bool IsModified() const { return m_Modified; }
  void SetModifiedFlag(bool modified = true);
  bool IsUntitled() const { return m_Untitled; }
  const std::string& GetPathName() const { return m_PathName; }
  // "Untitled" or the file's name.
  virtual std::u16string GetTitle() const = 0;
  const CRecentFileList& RecentFiles() const { return m_Recent; }

  // Set by the transfer runner while a transfer between this document and an
  // instrument runs. Every command that would replace the document (or what
  // the transfer works on) asks RefuseWhileTransfer first, which then tells
  // the user why and gives true.
  void SetTransferRunning(bool running) { m_TransferRunning = running; }
  bool IsTransferRunning() const { return m_TransferRunning; }
  bool RefuseWhileTransfer() const;

 protected:
  // False (having told the user why) when no File command may run now: by
  // default while a transfer runs.
  virtual bool CanRunFileCommand() { return !RefuseWhileTransfer(); }
  // Through the views; without views the form is valid, the file dialogs
  // are cancelled and nobody is told.
  bool SaveAndValidateForm();
  std::string BrowseOpen();
  std::string BrowseSave();
  void StateChanged();
  void RefreshForm();
  void ContentReplacing();
  virtual std::u16string_view AskToSaveFormat() const { return u"Save changes to %s?"; }
  // After a successful open or save: the full path becomes the path name and
  // goes to the top of the recent-file list.
  void SetPathName(const std::string& path);
  // After a successful open or save: the path is taken and the document is
  // clean and titled; after New: no path, clean and untitled. The windows are
  // told either way.
  void TakeFile(const std::string& path);
  void TakeUntitled();
  // Runs a read or write of the file the user waits for, under the windows'
  // wait cursor; a throw counts as a failure and goes no further.
  bool RunFileWork(const std::function<bool()>& work);
  // Message 1002 (read) or 1003 (write) for the path as shown, with the
  // reason on a second line.
  static void ShowFileFailure(bool save, std::u16string_view shownPath, std::u16string_view reason,
                              EPromptIcon icon);
  // After an open: message 1010 for the path as shown when the read left
  // characters out (dropped > 0), so the user knows a save changes the file.
  static void NoteDroppedCharacters(std::size_t dropped, std::u16string_view shownPath);

  std::string m_PathName;
  bool m_Untitled = true;
  bool m_Modified = false;
  IDocumentViews* m_Views = nullptr;

 private:
  CRecentFileList m_Recent;
  bool m_TransferRunning = false;

  // Asks to save a modified document first: false when the command stops
  // (cancelled, or the save did not happen).
  bool SaveModifiedFirst();
};

}  // namespace vek::app
