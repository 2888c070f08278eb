// *.cbet files, as opening one does; what was read must be written as a file
// that reads back.
#include "cobbet/XmlDocData.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vek::cobbet;
  static vek::fuzz::ScratchFile file(".cbet");
  CXmlDocData doc;
  if (!doc.ReadMemories(file.Write(vek::fuzz::AsText(data, size)))) return 0;
  const std::string written = doc.ToText();
  CXmlDocData again;
  if (!again.ReadMemories(file.Write(written))) vek::fuzz::Found("a written document does not read back");
  if (again.GetDroppedCharacterCount() != 0) vek::fuzz::Found("a written document holds non-XML characters");
  return 0;
}
