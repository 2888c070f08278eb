#pragma once
// Import of Rillo text data files (*.rlo): a header line "<mode> <N|F> <word>"
// and one step per further line "<value> <seconds> <ramp>". Lines are read
// 254 characters at a time, so a longer line counts as more than one.
#include <memory>
#include <string>

#include "trellan/Program.h"

namespace vek::trellan {

// Characters of one line read.
inline constexpr std::size_t kRilloLineLimit = 254;

class CRilloImport {
 public:
  explicit CRilloImport(std::string path) : m_Path(std::move(path)) {}
  virtual ~CRilloImport() = default;

  // A normal-speed file ("N", modes CC, CR, CV, CP) as a new program; null
  // when the file cannot be read or is not such a file.
  std::unique_ptr<CProgram> ImportNsp();
  // A fast file ("F", modes CC, CR) with 1 to 1024 data lines; null otherwise.
  std::unique_ptr<CProgram> ImportFsp();
  // Why the last import gave null, as a sentence; empty after a success.
  const std::u16string& FailureReason() const { return m_Reason; }

 private:
  std::unique_ptr<CProgram> Import(bool fast);
  std::unique_ptr<CProgram> Refuse(std::u16string reason);
  std::string m_Path;
  std::u16string m_Reason;
};

// The file into the chosen program (a fast file for program 11, a normal one
// for 1 to 10), keeping its number. False (message IDS_NOT_RILLO_FILE) leaves
// the program unchanged.
bool ImportRilloData(const std::string& path, CProgram& target);

}  // namespace vek::trellan
