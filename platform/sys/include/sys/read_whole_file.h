#pragma once
// Reading a file whole, for the document formats and the configuration store.
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

namespace vek::sys {

// Reads the regular file `file` whole into bytes. Returns 0, or the errno that
// says why not, bytes then untouched: the open's (ENOENT for a missing file),
// EISDIR for a folder, ENODEV for any other kind of file (a device or a pipe
// could block), EFBIG when it holds more than max_size bytes, or the read's.
int ReadWholeFile(const std::filesystem::path& file, std::string& bytes,
                  std::size_t max_size = std::numeric_limits<std::size_t>::max());

}  // namespace vek::sys
