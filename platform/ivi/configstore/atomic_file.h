#pragma once
// Whole-file reads with a size bound (replacement: sys/file_replace.h).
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

}  // namespace vek::ivi
