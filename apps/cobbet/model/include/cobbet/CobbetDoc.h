#pragma once
// The setup-memory tool's document without windows: the 100 memories, the
// VISA resource manager for the transfer dialog, the one-record clipboard,
// and the File commands with their questions and messages. What needs a
// window (the file dialogs, the right-hand form, the title, the wait cursor)
// goes through the document's app::IDocumentViews, which the main window
// installs.
#include <memory>
#include <string>

#include "appcommon/FileDocument.h"
#include "appcommon/Prompt.h"
#include "cobbet/XmlDocData.h"
#include "com/comptr.h"
#include "visa/visacom.h"

namespace vek::cobbet {

class CCobbetDoc : public app::CFileDocument {
 public:
  // Creates the resource manager ("VISA.GlobalRM", else "AgilentRM.SRMCls");
  // without one the document still works for files.
  CCobbetDoc();
  ~CCobbetDoc() override;

  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;
  bool LoadOrSave(bool save, const std::string& path);

  // Copy and Paste As Overwrite of one memory (by number).
  void CopyMemory(int number);
  bool PasteOverwrite(int number);
  bool HasClipboard() const { return m_Clipboard != nullptr; }
  const STOREMEM* Clipboard() const { return m_Clipboard.get(); }

  IResourceManager* ResourceManager() const { return m_ResourceManager.Get(); }
  CXmlDocData& MemoryData() { return m_MemoryData; }
  STOREMEM* Memory(int number) { return m_MemoryData.Memories().GetAt(number); }

  std::u16string GetTitle() const override { return m_Title; }

  static constexpr char16_t kUntitled[] = u"Untitled";

 protected:
 private:
  void TakePath(const std::string& path);

  com::ComPtr<IResourceManager> m_ResourceManager;
  CXmlDocData m_MemoryData;
  std::unique_ptr<STOREMEM> m_Clipboard;
  std::u16string m_Title = kUntitled;
};

}  // namespace vek::cobbet
