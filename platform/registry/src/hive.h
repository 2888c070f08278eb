#pragma once
// One registry hive: a SQLite database with a tree of keys and their typed
// values. Every change is one write transaction (BEGIN IMMEDIATE, so writers
// of several processes queue instead of failing); reads use statements that
// are prepared once per connection. One connection per hive and process,
// shared by all threads under the hive's mutex, closed across fork().
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commit_watch.h"
#include "sys/wintypes.h"

namespace vek::registry::detail {

using KeyId = std::int64_t;
using Components = std::vector<std::u16string>;
// Receives a value while the statement still holds it (no copy on the hot path).
using ValueSink = std::function<LONG(DWORD type, const BYTE* data, std::size_t size)>;

class Hive {
 public:
  static constexpr KeyId kRootId = 1;

  // Opens (creating when needed and possible) the database at `path`. The
  // machine hive also honours VEK_REGISTRY_HKLM_READONLY. Null on failure,
  // with the reason in `error` (ERROR_BADDB for a damaged file).
  static std::shared_ptr<Hive> Open(const std::filesystem::path& path, bool machine, LONG* error);
  ~Hive();
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool machine() const { return machine_; }
  // Identity of the file this connection has open, to notice a replaced file.
  bool SameFileAs(const struct stat& file) const;
  // Whether changes are allowed now (policy and file permissions).
  bool Writable() const;
  // Held by every use of the connection; fork() holds it across.
  std::mutex& ConnectionMutex() { return mutex_; }
  // Under ConnectionMutex: closes the connection before fork(), as no
  // connection may cross into a child (SQLite's own rule: the child's copy of
  // the process's lock records would make its connections take no file
  // locks). The next use, in parent or child, opens it anew.
  void CloseForFork() { Disconnect(); }

  // Reads. `start` missing gives ERROR_KEY_DELETED; a missing key on the way
  // or a missing value ERROR_FILE_NOT_FOUND.
  LONG Walk(KeyId start, const Components& path, KeyId* found);
  LONG ReadValue(KeyId key, std::u16string_view name, const ValueSink& sink);
  LONG ListSubkeys(KeyId key, std::vector<std::u16string>* names);  // by folded name
  LONG ListValues(KeyId key, std::vector<std::u16string>* names);   // in order of creation
  LONG HasSubkeys(KeyId key, bool* has);

  // Changes, each one transaction.
  LONG Create(KeyId start, const Components& path, KeyId* key, bool* created);
  LONG SetValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size);
  LONG DeleteValue(KeyId key, std::u16string_view name);
  // Deletes the key at `path` below `start` (empty path: `start` itself);
  // ERROR_ACCESS_DENIED when it has sub-keys or is the hive's root.
  LONG DeleteKey(KeyId start, const Components& path);
  // Deletes the key at `path` with everything below it; with `keep_key` only
  // its values and sub-keys go.
  LONG DeleteTree(KeyId start, const Components& path, bool keep_key);

  // Checks the whole file, indexes included (reads every page); ERROR_BADDB
  // when it is damaged, which also stops every later write.
  LONG Verify();

 private:
  struct Statement;
  struct Statements;
  Hive(std::filesystem::path path, bool machine);
  LONG Connect();
  // Under mutex_ (or alone): the connection, opened when it is not.
  LONG Connected();
  void Disconnect();
  // SQLite results as registry errors; a damaged file is reported.
  // Marks the file damaged (no writes from now on) and reports it.
  LONG Damaged(std::string_view what);
  LONG ReadError(int rc);
  LONG WriteError(int rc);
  // Whether the root key is where a tree's root must be.
  LONG CheckRoot();
  // Whether the keys below `target` form a tree: its parents lead to the
  // root without meeting it again and none of them is also below it.
  LONG CheckSubtree(KeyId target);
  LONG Exists(KeyId key);
  LONG FindChild(KeyId parent, std::u16string_view name, KeyId* child);
  // The names a one-column statement `list` gives for `key`.
  LONG ListNames(Statement Statements::*list, KeyId key, std::vector<std::u16string>* names);
  LONG WalkLocked(KeyId start, const Components& path, KeyId* found);
  LONG WalkUncached(KeyId start, const Components& path, KeyId* found);
  LONG WriteTransaction(const std::function<LONG()>& body);
  static int OnBusy(void* self, int count);
  // Under mutex_: whether look-ups may be cached now; empties the cache when
  // the registry changed since it was filled.
  bool LookupsCacheable();
  void RememberLookup();

  std::filesystem::path path_;
  bool machine_;
  bool opened_read_only_ = false;
  bool damaged_ = false;   // found damaged: nothing more is written into it
  std::string damage_;     // what was found
  bool verified_ = false;  // checked whole before this connection's first write
  dev_t device_ = 0;
  ino_t inode_ = 0;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statements> statements_;
  std::mutex mutex_;
  std::int64_t busy_since_ms_ = 0;

  // Results of walks and value reads, kept while no connection of any
  // process has committed since they were read (so a repeated open and read
  // costs no SQL and no file lock). Keyed by start key and folded names.
  struct CachedValue {
    LONG rc = ERROR_SUCCESS;
    DWORD type = 0;
    std::string data;
  };
  std::unique_ptr<CommitWatch> watch_;  // null: nothing is cached
  bool cache_filled_ = false;
  CommitWatch::Header cache_header_{};
  std::unordered_map<std::string, std::pair<LONG, KeyId>> walks_;
  std::unordered_map<std::string, CachedValue> values_;
};

}  // namespace vek::registry::detail
