// The VISA alias file, as text and as a file.
#include "alias_file.h"
#include "fuzz_support.h"

// Parses the input once as text and once through a scratch file; no alias may lack a name, and
// both ways must give the same number of aliases.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vek::visa;
  static vek::fuzz::ScratchFile file(".alias");
  const std::string_view text = vek::fuzz::AsText(data, size);
  const std::vector<Alias> aliases = ParseAliases(text);
  for (const Alias& a : aliases)
    if (a.name.empty()) vek::fuzz::Found("alias without a name");
  if (LoadAliases(file.Write(text)).size() != aliases.size()) vek::fuzz::Found("file and text differ");
  return 0;
}
