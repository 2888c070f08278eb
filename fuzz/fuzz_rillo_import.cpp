// Rillo data files into a normal and into the fast program.
#include "fuzz_support.h"
#include "trellan/RilloImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vek::trellan;
  static vek::fuzz::ScratchFile file(".rlo");
  const std::string& path = file.Write(vek::fuzz::AsText(data, size));
  for (int number : {1, kFastProgram}) {
    CProgram target;
    target.Number = number;
    if (ImportRilloData(path, target) && target.DropNonXmlText() != 0)
      vek::fuzz::Found("an import brought non-XML characters");
  }
  return 0;
}
