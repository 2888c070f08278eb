#include "appcommon/FileIo.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "sys/file_replace.h"

namespace vek::app {

bool ReplaceFileContents(const std::string& path, std::string_view bytes, int* error) {
  int code = ENOENT;
  if (!path.empty()) {
    try {
      // A document the user may not write stays, though its folder would let
      // the user replace it.
      if (::access(sys::FileWrittenThrough(path).c_str(), W_OK) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category(), "write " + path);
      sys::ReplaceFile(path, bytes);  // a folder that could not be synced still saved
      return true;
    } catch (const std::system_error& e) {
      code = e.code().value();
    }
  }
  if (error) *error = code;
  return false;
}

}  // namespace vek::app
