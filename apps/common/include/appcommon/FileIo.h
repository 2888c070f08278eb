#pragma once
// Whole-file reads and writes for the document formats.
#include <string>
#include <string_view>

namespace vek::app {

// Reads a regular file whole (no devices or pipes, which could block).
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Writes bytes to a new file beside the target and renames it over the
// target, so the old file stays whole when anything fails. A target that
// exists but may not be written is refused, as is a missing folder. An
// existing file keeps its permission bits; a symbolic link keeps pointing at
// the file it names, which is the one replaced.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace vek::app
