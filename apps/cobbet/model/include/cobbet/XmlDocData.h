#pragma once
// The setup-memory tool's document data: the 100 memories and their *.cbet
// form (root "Memories", one "Memory" element per record with Index 0 to 99,
// each value a child element, the presets in "AMem", "BMem" and "CMem").
#include <string>

#include "cobbet/StoreMem.h"

namespace vek::cobbet {

class CXmlDocData {
 public:
  CXmlDocData() = default;
  CXmlDocData(const CXmlDocData&) = delete;
  CXmlDocData& operator=(const CXmlDocData&) = delete;
  virtual ~CXmlDocData() = default;

  // Save: WriteMemories; otherwise ReadMemories.
  virtual bool LoadOrSave(bool save, const std::string& path);
  // Reads every record the set holds (100 after a reset; a set never reset
  // gets 100) from the file into new records, put in place only when the read
  // succeeds; on false the open memories are untouched.
  // Characters a document cannot carry are dropped from the texts read.
  virtual bool ReadMemories(const std::string& path);
  // Characters the last successful read dropped (0: the file as it was), so
  // the window can note that saving will not give the same file.
  std::size_t GetDroppedCharacterCount() const { return m_DroppedCharacters; }
  // Writes the records over the file; on false the old file is untouched.
  virtual bool WriteMemories(const std::string& path);
  // Why the last read or write failed, for the second line of its message.
  const std::u16string& GetFailureReason() const { return m_Reason; }

  // 100 default records, record i being memory i.
  void ResetMemories();

  CStoreMemContainer& Memories() { return m_Memories; }
  const CStoreMemContainer& Memories() const { return m_Memories; }

  // The file text WriteMemories writes.
  std::string ToText() const;

 private:
  CStoreMemContainer m_Memories;
  std::size_t m_DroppedCharacters = 0;
  std::u16string m_Reason;
};

}  // namespace vek::cobbet
