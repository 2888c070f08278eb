#pragma once
// The sequence editor's document data: the eleven programs and their *.tlan
// form (root "Programs", one "Program" element per program with Index 1 to
// 11, each value a child element, the steps as "Step" texts below "Steps").
#include <string>
#include <utility>
#include <vector>

#include "appcommon/XmlDocData.h"
#include "trellan/Program.h"
#include "trellan/TlanReader.h"

namespace vek::trellan {

class CXmlDocData : public app::CXmlDocDataBase {
 public:
  // Reads the whole file into a new program set and puts it in place only when
  // all eleven programs were read (see ReadFile).
  bool ReadPrograms(const std::string& path) { return ReadFile(path); }
  // Writes the programs over the file; on false the old file is untouched.
  bool WritePrograms(const std::string& path) { return WriteFile(path); }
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

 protected:
  bool ReadFile(const std::string& path) override;
  void BuildDocument(app::CXmlFile& file) const override;

 private:
  CProgramContainer m_Programs;
  std::vector<std::pair<int, std::u16string>> m_UnknownModes;  // program number, mode
  std::vector<STEPPLACE> m_UnreadableSteps;
};

}  // namespace vek::trellan
