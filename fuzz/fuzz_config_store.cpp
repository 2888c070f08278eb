// The configuration store's file, as the store reads it at every open; what
// was read must be written as a file that reads back.
#include "config_error.h"
#include "fuzz_support.h"
#include "store_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vek::fuzz::ScratchFile file(".xml");
  static vek::fuzz::ScratchFile copy(".copy.xml");
  vek::ivi::StoreContent content;
  try {
    content = vek::ivi::ReadStoreFile(file.Write(vek::fuzz::AsText(data, size)));
  } catch (const vek::ivi::ConfigError&) {
    return 0;
  }
  try {
    vek::ivi::WriteStoreFile(copy.Path(), content);
  } catch (const vek::ivi::ConfigError&) {
    return 0;
  }
  try {
    (void)vek::ivi::ReadStoreFile(copy.Path());
  } catch (const vek::ivi::ConfigError&) {
    vek::fuzz::Found("a written store does not read back");
  }
  return 0;
}
