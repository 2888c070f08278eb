#pragma once
// CTrellanDoc: the editor's one document. It holds the eleven programs, the
// step clipboard and the file state (path, title, untitled, modified), and
// carries out New, Open, Save, Save As and the question before changes are
// discarded. What it needs from the windows (the right-hand form's
// validation and refresh, the file dialogs, closing the step sheet before the
// programs are replaced) comes through the document's app::IDocumentViews,
// so the commands run and are tested without windows.
#include <functional>
#include <string>

#include "appcommon/FileDocument.h"
#include "appcommon/Prompt.h"
#include "trellan/AppOptions.h"
#include "trellan/Program.h"
#include "trellan/XmlDocData.h"

namespace vek::trellan {

class CTrellanDoc : public app::CFileDocument {
 public:
  explicit CTrellanDoc(CAppOptions& options);

  CAppOptions& Options() { return m_Options; }
  const CAppOptions& Options() const { return m_Options; }
  CXmlDocData& Data() { return m_Data; }
  const CXmlDocData& Data() const { return m_Data; }
  CProgram* GetProgram(int number) const { return m_Data.GetProgram(number); }
  CStepContainer& Clipboard() { return m_Clipboard; }

  // "Untitled" or the file's name.
  std::u16string GetTitle() const override;

  // Commands (the File commands come from CFileDocument).
  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;
  // Read or write with message 1002 or 1003 on failure.
  bool LoadOrSave(bool save, const std::string& path);

  // Tells the windows that the programs are about to be replaced as a whole.
  void ProgramsReplacing();

 protected:
  std::u16string_view AskToSaveFormat() const override;

 private:
  static void ShowFileMessage(bool save, const std::string& path, std::u16string_view reason);
  // The read or write of data, under the windows' wait cursor.
  bool ReadOrWrite(CXmlDocData& data, bool save, const std::string& path);

  CAppOptions& m_Options;
  CXmlDocData m_Data;
  CStepContainer m_Clipboard;
};

}  // namespace vek::trellan
