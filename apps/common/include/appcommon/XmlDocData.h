#pragma once
// CXmlDocDataBase: what both programs' document data share: Load or Save over
// the program's own read, the write over the file and the file text from one
// document build, why the last read or write failed and what the last read
// had to drop.
#include <cstddef>
#include <string>

namespace vek::app {

class CXmlFile;

class CXmlDocDataBase {
 public:
  CXmlDocDataBase() = default;
  CXmlDocDataBase(const CXmlDocDataBase&) = delete;
  CXmlDocDataBase& operator=(const CXmlDocDataBase&) = delete;
  virtual ~CXmlDocDataBase() = default;

  // Save: WriteFile; otherwise ReadFile.
  bool LoadOrSave(bool save, const std::string& path) { return save ? WriteFile(path) : ReadFile(path); }
  // Characters the last successful read dropped (0: the file as it was), so
  // the window can note that saving will not give the same file.
  std::size_t GetDroppedCharacterCount() const { return m_DroppedCharacters; }
  // Why the last read or write failed, for the second line of its message.
  const std::u16string& GetFailureReason() const { return m_Reason; }
  // The file text WriteFile writes.
  std::string ToText() const;

 protected:
  // Reads the file into new data, put in place only when the read succeeds;
  // on false the open data is untouched. Characters a document cannot carry
  // are dropped from the texts read.
  virtual bool ReadFile(const std::string& path) = 0;
  // Writes the data over the file; on false the old file is untouched.
  bool WriteFile(const std::string& path);
  // The document the data writes as.
  virtual void BuildDocument(CXmlFile& file) const = 0;

  std::size_t m_DroppedCharacters = 0;
  std::u16string m_Reason;
};

}  // namespace vek::app
