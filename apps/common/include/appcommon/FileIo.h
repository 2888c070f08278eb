#pragma once
// Document saves with the errno that says why one failed.
#include <string>
#include <string_view>

namespace vek::app {

// Replaces the document's file with bytes in one step (sys::ReplaceFile): the
// old file stays whole when anything fails and the new one survives a crash
// once this returns. A symbolic link keeps pointing at the file it names,
// which is the one replaced; a file the user may not write, a read-only file,
// a folder or a missing folder is refused. On failure `error` (when given) receives the errno that says why.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, int* error = nullptr);

}  // namespace vek::app
