#pragma once
// Whole-file reads and writes for the document formats. On failure `error`
// (when given) receives the errno that says why.
#include <string>
#include <string_view>

namespace vek::app {

// Reads a regular file whole (no devices or pipes, which could block); a
// folder gives EISDIR, another file that is not regular ENODEV.
bool ReadWholeFile(const std::string& path, std::string& bytes, int* error = nullptr);

// Writes bytes to a new file beside the target, syncs it to disk and renames
// it over the target, then syncs the folder, so the old file stays whole when
// anything fails and the new one survives a crash once this returns. A target
// that exists but may not be written is refused (EACCES), as is a missing
// folder (ENOENT). An existing file keeps its permission bits; a symbolic
// link keeps pointing at the file it names, which is the one replaced. A save
// that died half way leaves no temporary file beyond the next save.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, int* error = nullptr);

}  // namespace vek::app
