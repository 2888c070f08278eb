#pragma once
// Notices commits to a hive's database by any connection of any process,
// whoever made them, without a system call. In WAL mode every commit rewrites
// the header of the database's WAL index (the "-shm" file, whose layout is
// part of SQLite's documented file format), so an unchanged header means that
// nothing was committed since it was last read.
#include <sqlite3.h>

#include <array>
#include <cstdint>

namespace vek::registry::detail {

class CommitWatch {
 public:
  using Header = std::array<std::uint32_t, 12>;

  // Looks at the WAL index of `db`'s main database through the connection's
  // own mapping of it (a second descriptor of the file would lose the
  // connection's locks on it when closed). `db` must be in WAL mode and
  // outlive the watch; it is only used under its owner's lock.
  explicit CommitWatch(sqlite3* db);

  // Whether the header is mapped and has a layout this code knows.
  bool usable() const { return words_ != nullptr; }
  // The header as it is now; false while a writer is rewriting it, or when
  // it cannot be trusted (then nothing read now may be remembered).
  bool Read(Header* header) const;

 private:
  const std::uint32_t* words_ = nullptr;  // SQLite's own mapping of the index
};

}  // namespace vek::registry::detail
