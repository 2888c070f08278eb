#include "commit_watch.h"

#include <cstring>

namespace vek::registry::detail {
namespace {

// The WAL index starts with two copies of a 48-byte header; writers write
// the second copy, then the first, so two equal copies are a whole header.
constexpr std::size_t kHeaderWords = 12;
constexpr int kRegionSize = 32768;  // the size SQLite maps the index in
constexpr std::uint32_t kIndexVersion = 3007000;
constexpr std::size_t kIsInitByte = 12;

}  // namespace

CommitWatch::CommitWatch(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
    return;
  volatile void* region = nullptr;
  // Not extending: a database that is not in WAL mode has no index to show.
  if (file->pMethods->xShmMap(file, 0, kRegionSize, 0, &region) != SQLITE_OK || !region) return;
  words_ = static_cast<const std::uint32_t*>(const_cast<void*>(region));
  Header header;
  if (!Read(&header)) words_ = nullptr;
}

bool CommitWatch::Read(Header* header) const {
  if (!words_) return false;
  // Other processes write these words: every load is atomic, and the first
  // copy is read before the second, as writers write them the other way.
  Header second;
  for (std::size_t i = 0; i < kHeaderWords; ++i) (*header)[i] = __atomic_load_n(words_ + i, __ATOMIC_ACQUIRE);
  for (std::size_t i = 0; i < kHeaderWords; ++i)
    second[i] = __atomic_load_n(words_ + kHeaderWords + i, __ATOMIC_ACQUIRE);
  if (*header != second) return false;
  unsigned char bytes[sizeof(Header)];
  std::memcpy(bytes, header->data(), sizeof bytes);
  return (*header)[0] == kIndexVersion && bytes[kIsInitByte] != 0;
}

}  // namespace vek::registry::detail
