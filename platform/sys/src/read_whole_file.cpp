#include "sys/read_whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "sys/unique_fd.h"

namespace vek::sys {

int ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::size_t max_size) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return errno;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size > max_size) return EFBIG;
  // A byte more than the size, so the read that finds the end needs no
  // growth; a file that grows while it is read is followed up to max_size.
  std::string data(size + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used > max_size) return EFBIG;
    if (used == data.size()) data.resize(used + std::max<std::size_t>(used, 65536));
    const ssize_t n = ::read(fd.get(), data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > max_size) return EFBIG;
  data.resize(used);
  bytes = std::move(data);
  return 0;
}

}  // namespace vek::sys
