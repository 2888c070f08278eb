#pragma once
// The setup-memory tool's document data: the 100 memories and their *.cbet
// form (root "Memories", one "Memory" element per record with Index 0 to 99,
// each value a child element, the presets in "AMem", "BMem" and "CMem").
#include <string>

#include "appcommon/XmlDocData.h"
#include "cobbet/StoreMem.h"

namespace vek::cobbet {

class CXmlDocData : public app::CXmlDocDataBase {
 public:
  // Reads every record the set holds (100 after a reset; a set never reset
  // gets 100) from the file into new records (see ReadFile).
  bool ReadMemories(const std::string& path) { return ReadFile(path); }
  // Writes the records over the file; on false the old file is untouched.
  bool WriteMemories(const std::string& path) { return WriteFile(path); }

  // 100 default records, record i being memory i.
  void ResetMemories();

  CStoreMemContainer& Memories() { return m_Memories; }
  const CStoreMemContainer& Memories() const { return m_Memories; }

 protected:
  bool ReadFile(const std::string& path) override;
  void BuildDocument(app::CXmlFile& file) const override;

 private:
  CStoreMemContainer m_Memories;
};

}  // namespace vek::cobbet
