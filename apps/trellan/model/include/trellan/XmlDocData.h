#pragma once
// The sequence editor's document data: the eleven programs and their *.tlan
// form (root "Programs", one "Program" element per program with Index 1 to
// 11, each value a child element, the steps as "Step" texts below "Steps").
#include <string>
#include <utility>
#include <vector>

#include "trellan/Program.h"
#include "trellan/TlanReader.h"

namespace vek::trellan {

class CXmlDocData {
 public:
  CXmlDocData() = default;
  CXmlDocData(const CXmlDocData&) = delete;
  CXmlDocData& operator=(const CXmlDocData&) = delete;
  virtual ~CXmlDocData() = default;

  // Save: WritePrograms; otherwise ReadPrograms.
  virtual bool LoadOrSave(bool save, const std::string& path);
  // Reads the whole file into a new program set and puts it in place only when
  // all eleven programs were read; on false the open programs are untouched.
  // Characters a document cannot carry are dropped from the texts read.
  virtual bool ReadPrograms(const std::string& path);
  // Characters the last successful read dropped (0: the file as it was), so
  // the window can note that saving will not give the same file.
  std::size_t GetDroppedCharacterCount() const { return m_DroppedCharacters; }
  // Writes the programs over the file; on false the old file is untouched.
  virtual bool WritePrograms(const std::string& path);
  // Why the last read or write failed, for the second line of its message.
  const std::u16string& GetFailureReason() const { return m_Reason; }
  // The values the last successful read could not take as they stood, one
  // line each (programs whose mode is not one of theirs, steps whose value
  // could not be read); empty when there were none.
  std::u16string DescribeReplacedValues() const;

  // Eleven default programs (1 to 10 "NCC", 11 "FCC" with 1024 steps).
  void ResetPrograms();
  // Steps of programs 1 to 10 together (they share one budget of 256).
  int GetNspStepCount() const;

  // The set: program n at position n - 1.
  CProgramContainer& Programs() { return m_Programs; }
  const CProgramContainer& Programs() const { return m_Programs; }
  CProgram* GetProgram(int number) const { return m_Programs.GetAt(number - 1); }

  // The file text WritePrograms writes.
  std::string ToText() const;

 private:
  CProgramContainer m_Programs;
  std::size_t m_DroppedCharacters = 0;
  std::u16string m_Reason;
  std::vector<std::pair<int, std::u16string>> m_UnknownModes;  // program number, mode
  std::vector<STEPPLACE> m_UnreadableSteps;
};

}  // namespace vek::trellan
