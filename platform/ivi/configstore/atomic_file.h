#pragma once
// Whole-file reads with a size bound, and whole-file replacement by rename.
#include <filesystem>
#include <string>
#include <string_view>

namespace vek::ivi {

struct FileReadResult {
  bool missing = false;
  bool too_large = false;
  std::string data;
};

// Reads the whole file; one larger than max_size gives too_large and no data.
// Throws std::system_error on a read failure.
FileReadResult ReadWholeFile(const std::filesystem::path& file, std::size_t max_size);

// Writes data to a temporary file beside `file`, flushes it to disk and
// renames it over `file`. Throws std::system_error; the temporary file is
// removed on failure and `file` is left as it was.
void ReplaceFile(const std::filesystem::path& file, std::string_view data);

}  // namespace vek::ivi
