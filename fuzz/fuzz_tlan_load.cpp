// *.tlan texts through both readers, as opening a file does; what was read
// must be written as a file that reads back.
#include "fuzz_support.h"
#include "trellan/TlanReader.h"
#include "trellan/XmlDocData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vek::trellan;
  static vek::fuzz::ScratchFile file(".tlan");
  const std::string text(vek::fuzz::AsText(data, size));
  CProgramContainer plain;
  (void)ReadTlanPlain(text, plain);
  CProgramContainer tree;
  (void)ReadTlanTree(text, tree);

  CXmlDocData doc;
  if (!doc.ReadPrograms(file.Write(text))) return 0;
  const std::string written = doc.ToText();
  CXmlDocData again;
  if (!again.ReadPrograms(file.Write(written))) vek::fuzz::Found("a written document does not read back");
  if (again.GetDroppedCharacterCount() != 0) vek::fuzz::Found("a written document holds non-XML characters");
  return 0;
}
