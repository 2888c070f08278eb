/*
 * Stores a registry tree in an SQLite file, where keys point to their parent key and values to
 * their key. Connect opens the file, creates the tables, prepares the statements and checks the
 * root; later calls take mutex_ and use Connected to reopen a dropped connection. Walk and
 * ReadValue try in-memory maps first, which hold only while the header read by CommitWatch stays
 * the same. Changes run as a body inside WriteTransaction, which commits on success and rolls back
 * otherwise. SQLite errors pass through ReadError or WriteError to become registry codes.
 */
#include "hive.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <unordered_set>

#include "damage.h"
#include "hive_cache.h"
#include "text.h"

namespace vek::registry::detail {
namespace {

constexpr const char* kReadOnlyMachineVariable = "VEK_REGISTRY_HKLM_READONLY";
// Limits both the wait in OnBusy and the retries of the WAL switch in Connect.
constexpr std::int64_t kBusyTimeoutMs = 10000;

// Keys: one row per key, the root has id 1. AUTOINCREMENT so that an id is
// never reused: a handle to a deleted key must not reach a new one. Values
// keep their creation order (rowid) for enumeration.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  fold BLOB NOT NULL,"
    "  UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  key INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  fold BLOB NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, 0, x'', x'');";

// A key and everything below it. UNION, not UNION ALL: each key once, so the
// walk ends on any file, whatever its parent links say.
constexpr const char* kSubtree =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION "
    "SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) ";

// Uses the steady clock, so setting the system time neither stretches nor cuts a timeout.
std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// SQLite takes a null pointer as SQL NULL; empty names and data are empty blobs.
int BindBytes(sqlite3_stmt* stmt, int index, const void* data, std::size_t size) {
  static const char kEmpty = 0;
  // SQLITE_STATIC makes SQLite keep the pointer without a copy, so the bytes must live unchanged
  // until the statement has been stepped. That is why callers hold folded names in local strings.
  return sqlite3_bind_blob64(stmt, index, size ? data : &kEmpty, size, SQLITE_STATIC);
}

int BindBytes(sqlite3_stmt* stmt, int index, const std::string& bytes) {
  return BindBytes(stmt, index, bytes.data(), bytes.size());
}

std::u16string ColumnName(sqlite3_stmt* stmt, int column) {
  return NameFromBytes(sqlite3_column_blob(stmt, column),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

// Resets a statement when leaving the scope, so no read stays open.
class Use {
 public:
  explicit Use(sqlite3_stmt* stmt) : stmt_(stmt) {}
  // A reset keeps the old bindings, so whoever uses a statement next must bind all its parameters
  // again before stepping it.
  ~Use() { sqlite3_reset(stmt_); }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* operator*() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_;
};

}  // namespace

// Owns one prepared statement. It must not be copied, or both copies would finalize the same
// statement.
struct Hive::Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

struct Hive::Statements {
  Statement begin, begin_read, commit, rollback;
  Statement key_exists, find_child, insert_key, has_subkeys, list_subkeys;
  Statement get_value, set_value, delete_value, list_values;
  Statement delete_key_values, delete_key, delete_tree_values, delete_tree_keys;
  Statement parent_of, subtree;

  // Needs the tables to exist, since SQLite resolves their names while preparing. If one statement
  // fails, those already prepared are released with the struct.
  bool Prepare(sqlite3* db) {
    const struct {
      Statement* target;
      const char* sql;
    } table[] = {
        {&begin, "BEGIN IMMEDIATE"},
        {&begin_read, "BEGIN"},
        {&commit, "COMMIT"},
        {&rollback, "ROLLBACK"},
        {&key_exists, "SELECT 1 FROM keys WHERE id = ?1"},
        {&find_child, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2"},
        {&insert_key, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)"},
        {&has_subkeys, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1"},
        {&list_subkeys, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold"},
        {&get_value, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2"},
        {&set_value,
         "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
         "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data"},
        {&delete_value, "DELETE FROM vals WHERE key = ?1 AND fold = ?2"},
        {&list_values, "SELECT name FROM vals WHERE key = ?1 ORDER BY rowid"},
        {&delete_key_values, "DELETE FROM vals WHERE key = ?1"},
        {&delete_key, "DELETE FROM keys WHERE id = ?1"},
        {&parent_of, "SELECT parent FROM keys WHERE id = ?1"},
    };
    for (const auto& entry : table) {
      if (sqlite3_prepare_v3(db, entry.sql, -1, SQLITE_PREPARE_PERSISTENT, &entry.target->stmt,
                             nullptr) != SQLITE_OK)
        return false;
    }
    const std::string tree_values = std::string(kSubtree) + "DELETE FROM vals WHERE key IN sub";
    // ?2 is the key to spare. DeleteTree binds the target to keep its row, or 0 to spare none, as
    // no key it deletes has id 0.
    const std::string tree_keys =
        std::string(kSubtree) + "DELETE FROM keys WHERE id IN sub AND id <> ?2";
    const std::string tree = std::string(kSubtree) + "SELECT id FROM sub";
    return sqlite3_prepare_v3(db, tree.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &subtree.stmt,
                              nullptr) == SQLITE_OK &&
           sqlite3_prepare_v3(db, tree_values.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                              &delete_tree_values.stmt, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v3(db, tree_keys.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                              &delete_tree_keys.stmt, nullptr) == SQLITE_OK;
  }
};

// Only records the path and enlists the hive; the file is first touched by Connect, which Open
// calls next.
Hive::Hive(std::filesystem::path path, bool machine) : path_(std::move(path)), machine_(machine) {
  EnlistHive(this);
}

Hive::~Hive() {
  DelistHive(this);
  std::lock_guard lock(ConnectionCloseMutex());
  Disconnect();
}

// When Connect fails, the local pointer is dropped and the destructor closes what was opened:
// SQLite can leave a handle in db_ even when opening fails.
std::shared_ptr<Hive> Hive::Open(const std::filesystem::path& path, bool machine, LONG* error) {
  std::shared_ptr<Hive> hive(new Hive(path, machine));
  *error = hive->Connect();
  if (*error != ERROR_SUCCESS) return nullptr;
  return hive;
}

// The mark outlasts the connection, as Disconnect does not clear it. From then on WriteTransaction
// and Verify answer with the same words without looking at the file again.
LONG Hive::Damaged(std::string_view what) {
  damaged_ = true;
  damage_ = what;
  return ReportDamage(path_, what);
}

// The watch and the statements were made from db_, so they go before it is closed. The cached
// lookups go too, while device_ and inode_ stay, so SameFileAs still compares with the file first
// opened.
void Hive::Disconnect() {
  watch_.reset();
  statements_.reset();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  walks_.clear();
  values_.clear();
  cache_filled_ = false;
}

// Connect can fail with db_ already set. Without the Disconnect, the next call would take that
// half-made connection for a ready one and use statements that were never prepared.
LONG Hive::Connected() {
  if (db_) return ERROR_SUCCESS;
  const LONG rc = Connect();
  if (rc != ERROR_SUCCESS) Disconnect();
  return rc;
}

// Tests for damage first, because that also marks the hive. After that a system errno, if SQLite
// kept one, gives a more precise reason than the SQLite code. Running out of memory returns its
// code without noting a text.
LONG Hive::ReadError(int rc) {
  if (IsDamage(rc)) return Damaged(sqlite3_errstr(rc));
  if ((rc & 0xFF) == SQLITE_NOMEM) return ERROR_OUTOFMEMORY;
  const int error = db_ ? sqlite3_system_errno(db_) : 0;
  if (error != 0) return ReportSystemFailure(path_, false, error);
  return NoteFailure(ERROR_CANTREAD,
                     "The registry hive file " + path_.string() + " could not be read: " + sqlite3_errstr(rc) + ".");
}

LONG Hive::WriteError(int rc) {
  if (IsDamage(rc)) return Damaged(sqlite3_errstr(rc));
  const int error = db_ ? sqlite3_system_errno(db_) : 0;
  // The connection returns extended codes, so the switch goes by the low byte:
  // SQLITE_READONLY_DBMOVED is 1032, and 1032 & 0xFF is 8, SQLITE_READONLY.
  switch (rc & 0xFF) {
    case SQLITE_FULL:
      // SQLite can report a full database without a system error; ENOSPC then selects the
      // disk-full message.
      return ReportSystemFailure(path_, true, error ? error : ENOSPC);
    case SQLITE_READONLY:
    case SQLITE_PERM:
      // These three errno values have a message about permissions in ReportSystemFailure; any
      // other cause gets the general read-only text.
      if (error == EACCES || error == EPERM || error == EROFS) return ReportSystemFailure(path_, true, error);
      return ReportReadOnly(path_, "to this process (it could not be opened for writing)",
                            "End the programs that use it and try again");
    case SQLITE_NOMEM:
      return ERROR_OUTOFMEMORY;
    default:
      if (error != 0) return ReportSystemFailure(path_, true, error);
      return NoteFailure(ERROR_CANTWRITE, "The registry hive file " + path_.string() +
                                              " could not be written: " + sqlite3_errstr(rc) + ".");
  }
}

LONG Hive::Connect() {
  // A path that is no file would make SQLite fail with a bare "unable to
  // open": say what it is instead.
  struct stat target {};
  if (stat(path_.c_str(), &target) != 0) {
    if (errno == ELOOP) return Damaged("it is a loop of symbolic links, not a database file");
    // A path that does not exist yet is no error: the open below creates the file.
    if (errno != ENOENT) return ReportSystemFailure(path_, false, errno);
  } else if (S_ISDIR(target.st_mode)) {
    return Damaged("it is a directory, not a database file");
  } else if (!S_ISREG(target.st_mode)) {
    return Damaged("it is not a regular file");
  }
  const bool exists = access(path_.c_str(), F_OK) == 0;
  // A missing file does not count as read-only, so it is opened with the create flag. For an
  // existing file without write permission the whole setup of WAL and tables is skipped.
  opened_read_only_ = exists && access(path_.c_str(), W_OK) != 0;
  // NOMUTEX turns off SQLite's own locking of the connection, so mutex_ has to keep threads apart.
  // EXRESCODE asks for extended result codes.
  const int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE |
                    (opened_read_only_ ? SQLITE_OPEN_READONLY
                                       : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr); rc != SQLITE_OK) return ReadError(rc);
  sqlite3_busy_handler(db_, &Hive::OnBusy, this);
  if (!opened_read_only_) {
    // Switching to WAL needs a moment without other connections' locks.
    const std::int64_t deadline = NowMs() + kBusyTimeoutMs;
    int rc;
    while ((rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr)) ==
               SQLITE_BUSY &&
           NowMs() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (rc != SQLITE_OK) return WriteError(rc);
    // WAL with NORMAL sync stays consistent on a crash; only a power loss can
    // lose the last changes, as with the lazy flush of the Windows registry.
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // BEGIN IMMEDIATE takes the write lock first, so two processes that open a new file together
    // do not mix their setups. On an existing hive the IF NOT EXISTS and OR IGNORE clauses leave
    // tables and root as they are.
    std::string setup = std::string("BEGIN IMMEDIATE;") + kSchema + "COMMIT;";
    if (int rc = sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK) {
      // sqlite3_exec stops at the first error and may leave the transaction open. If BEGIN itself
      // failed, this does nothing of use and its result is ignored.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return WriteError(rc);
    }
  }
  statements_ = std::make_unique<Statements>();
  // A read-only connection created no tables, so a file that lacks them fails here.
  if (!statements_->Prepare(db_)) return ReadError(sqlite3_extended_errcode(db_));
  if (LONG rc = CheckRoot(); rc != ERROR_SUCCESS) return rc;
  // Asked again after opening, because the file may not have existed at the first stat.
  struct stat file {};
  if (stat(path_.c_str(), &file) != 0) return ERROR_CANTREAD;
  // The file first opened names the hive; a reconnection after fork() leaves
  // it, so a replaced file is still noticed (and it is read without the lock).
  if (device_ == 0 && inode_ == 0) {
    device_ = file.st_dev;
    inode_ = file.st_ino;
  }
  // Only a read-write connection has surely set up the WAL index by now; a
  // read-only hive is read afresh each time.
  if (!opened_read_only_) {
    watch_ = std::make_unique<CommitWatch>(db_);
    // Without a watch, LookupsCacheable returns false and each lookup goes to the database.
    if (!watch_->usable()) watch_.reset();
  }
  return ERROR_SUCCESS;
}

// The schema gives the root id 1 and parent 0. Its INSERT OR IGNORE does not correct an existing
// row, so a wrong parent link has to be caught here.
LONG Hive::CheckRoot() {
  Use use(statements_->parent_of.stmt);
  sqlite3_bind_int64(*use, 1, kRootId);
  const int rc = sqlite3_step(*use);
  if (rc == SQLITE_DONE) return Damaged("it has no root key");
  if (rc != SQLITE_ROW) return ReadError(rc);
  // A root below another key would make every walk from it endless.
  if (sqlite3_column_int64(*use, 0) != 0) return Damaged("its root key has a parent key");
  return ERROR_SUCCESS;
}

// Guards DeleteTree against deleting outside the target. The first pass climbs from the target to
// the root and collects the keys above it; the second lists the keys below it, and none may be in
// both sets. With key 5 under root 1 and key 7 under 5, target 7 leaves {5, 1} as the keys above;
// meeting 5 on the way down means damage.
LONG Hive::CheckSubtree(KeyId target) {
  std::unordered_set<KeyId> above;
  for (KeyId current = target; current != kRootId;) {
    // A key met twice means the climb never reaches the root: if 7 has parent 9 and 9 has parent
    // 7, the third insert finds 7 already there.
    if (!above.insert(current).second)
      return Damaged("key " + std::to_string(target) + " is below itself (its parent keys form a cycle)");
    Use use(statements_->parent_of.stmt);
    sqlite3_bind_int64(*use, 1, current);
    const int rc = sqlite3_step(*use);
    if (rc == SQLITE_DONE) return Damaged("key " + std::to_string(current) + " has a parent key that does not exist");
    if (rc != SQLITE_ROW) return WriteError(rc);
    current = sqlite3_column_int64(*use, 0);
  }
  // The listing below starts with the target itself, so it must not count as above. The root is
  // added by hand because the climb stops before inserting it; if the target is the root, the test
  // against target in the loop lets it pass.
  above.erase(target);
  above.insert(kRootId);
  Use use(statements_->subtree.stmt);
  sqlite3_bind_int64(*use, 1, target);
  int rc;
  while ((rc = sqlite3_step(*use)) == SQLITE_ROW) {
    const KeyId below = sqlite3_column_int64(*use, 0);
    if (above.count(below) && below != target)
      return Damaged("key " + std::to_string(below) + " is both above and below key " + std::to_string(target) +
                     " (the key tree has a cycle)");
  }
  return rc == SQLITE_DONE ? ERROR_SUCCESS : WriteError(rc);
}

// Device and inode identify the file itself, so a new file put at the same path compares as
// different.
bool Hive::SameFileAs(const struct stat& file) const {
  return file.st_dev == device_ && file.st_ino == inode_;
}

// The environment and the file permission are asked afresh at each call, so a change of either
// takes effect without reopening. Only the exact value "1" blocks writing, and only for a machine
// hive.
bool Hive::Writable() const {
  if (opened_read_only_) return false;
  if (machine_) {
    const char* policy = std::getenv(kReadOnlyMachineVariable);
    if (policy && std::strcmp(policy, "1") == 0) return false;
  }
  return access(path_.c_str(), W_OK) == 0;
}

// SQLite passes the number of earlier calls for the same lock, so 0 starts the clock. Returning 0
// gives up and lets the statement fail with SQLITE_BUSY; 1 makes SQLite try again.
int Hive::OnBusy(void* self, int count) {
  auto* hive = static_cast<Hive*>(self);
  const std::int64_t now = NowMs();
  if (count == 0) hive->busy_since_ms_ = now;
  if (now - hive->busy_since_ms_ >= kBusyTimeoutMs) return 0;
  // Writers hold the lock for well under a millisecond: poll briefly, with a
  // little jitter so that waiting processes do not wake in step.
  thread_local std::minstd_rand jitter(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(now));
  // The wait is the base plus a random part below it: 50 to 99 microseconds for the first 20
  // tries, 250 to 499 up to try 200, then 1000 to 1999.
  const int base_us = count < 20 ? 50 : (count < 200 ? 250 : 1000);
  std::this_thread::sleep_for(std::chrono::microseconds(base_us + jitter() % base_us));
  return 1;
}

// The root needs no query, as CheckRoot found it when connecting. Ids are never reused, so one
// without a row is reported as a deleted key.
LONG Hive::Exists(KeyId key) {
  if (key == kRootId) return ERROR_SUCCESS;
  Use use(statements_->key_exists.stmt);
  sqlite3_bind_int64(*use, 1, key);
  int rc = sqlite3_step(*use);
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  return rc == SQLITE_DONE ? ERROR_KEY_DELETED : ReadError(rc);
}

// The parent is passed by value and child is written only on success, so callers can pass the same
// variable for both. A parent that does not exist looks like a missing child; callers that care
// call Exists first.
LONG Hive::FindChild(KeyId parent, std::u16string_view name, KeyId* child) {
  Use use(statements_->find_child.stmt);
  const std::string fold = FoldedBytes(name);
  sqlite3_bind_int64(*use, 1, parent);
  BindBytes(*use, 2, fold);
  int rc = sqlite3_step(*use);
  if (rc == SQLITE_ROW) {
    *child = sqlite3_column_int64(*use, 0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : ReadError(rc);
}

// The caller must hold mutex_ and have a connection. An empty path gives start itself, once it is
// known to exist.
LONG Hive::WalkLocked(KeyId start, const Components& path, KeyId* found) {
  if (LONG rc = Exists(start); rc != ERROR_SUCCESS) return rc;
  KeyId current = start;
  for (const std::u16string& name : path) {
    if (LONG rc = FindChild(current, name, &current); rc != ERROR_SUCCESS) return rc;
  }
  *found = current;
  return ERROR_SUCCESS;
}

namespace {

void AppendId(std::string* key, KeyId id) { key->append(reinterpret_cast<const char*>(&id), sizeof id); }

// Folded names, each after its length, so no two paths give one key.
void AppendName(std::string* key, std::u16string_view name) {
  // Without the length, the paths {"a", "bc"} and {"ab", "c"} would run together into the same
  // bytes; the first length is 2 in one and 4 in the other.
  const auto size = static_cast<std::uint32_t>(name.size() * 2);
  key->append(reinterpret_cast<const char*>(&size), sizeof size);
  AppendFolded(key, name);
}

// Results that depend only on the registry's content.
bool Cacheable(LONG rc) { return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_KEY_DELETED; }

// Counts walks and values together.
constexpr std::size_t kMaxCachedLookups = 4096;
// Larger values are read from the database each time, so the cache stays small.
constexpr std::size_t kMaxCachedValueSize = 4096;

}  // namespace

// Compares the current header with the one the maps were filled under and empties them if it
// moved. A true result lets the caller build a cache key; on false the key stays empty, which
// later means that nothing is stored.
bool Hive::LookupsCacheable() {
  CommitWatch::Header now;
  if (!watch_ || !watch_->Read(&now)) {
    walks_.clear();
    values_.clear();
    cache_filled_ = false;
    return false;
  }
  if (!cache_filled_ || now != cache_header_) {
    walks_.clear();
    values_.clear();
    cache_header_ = now;
    cache_filled_ = true;
  }
  return true;
}

// Makes room before an insert. At 4096 entries both maps are emptied at once, with no order of age
// to maintain.
void Hive::RememberLookup() {
  if (walks_.size() + values_.size() >= kMaxCachedLookups) {
    walks_.clear();
    values_.clear();
  }
}

LONG Hive::Walk(KeyId start, const Components& path, KeyId* found) {
  std::lock_guard lock(mutex_);
  if (LONG rc = Connected(); rc != ERROR_SUCCESS) return rc;
  // The header is read before the database: a change committed meanwhile
  // moves it, and the result is read again next time.
  std::string cache_key;
  if (LookupsCacheable()) {
    AppendId(&cache_key, start);
    for (const std::u16string& name : path) AppendName(&cache_key, name);
    // Failures are cached as well, so a repeated lookup of a missing key needs no query. Then
    // found stays untouched, as on the uncached path.
    if (auto hit = walks_.find(cache_key); hit != walks_.end()) {
      if (hit->second.first == ERROR_SUCCESS) *found = hit->second.second;
      return hit->second.first;
    }
  }
  KeyId id = 0;
  const LONG rc = WalkUncached(start, path, &id);
  if (rc == ERROR_SUCCESS) *found = id;
  // A usable cache key is never empty, because it begins with the start id.
  if (!cache_key.empty() && Cacheable(rc)) {
    RememberLookup();
    walks_.emplace(std::move(cache_key), std::pair{rc, id});
  }
  return rc;
}

LONG Hive::WalkUncached(KeyId start, const Components& path, KeyId* found) {
  // Counts the statements needed: one per name, plus one for Exists if start is not the root. One
  // name below the root makes 1 and runs directly; one name below another key makes 2 and gets a
  // transaction.
  if (path.size() + (start != kRootId) < 2) return WalkLocked(start, path, found);
  // One read transaction for all steps: each statement on its own would take
  // and drop the WAL read lock (two system calls) again.
  bool in_transaction = false;
  {
    Use begin(statements_->begin_read.stmt);
    // If the transaction cannot begin, the walk still runs, with each statement reading on its
    // own.
    in_transaction = sqlite3_step(*begin) == SQLITE_DONE;
  }
  LONG rc = WalkLocked(start, path, found);
  if (in_transaction) {
    Use commit(statements_->commit.stmt);
    sqlite3_step(*commit);
  }
  return rc;
}

// The sink is called with mutex_ held, and its result becomes the result of the call. Its data
// pointer leads into the cache entry or into SQLite's row buffer, so it is good only during the
// call.
LONG Hive::ReadValue(KeyId key, std::u16string_view name, const ValueSink& sink) {
  std::lock_guard lock(mutex_);
  if (LONG rc = Connected(); rc != ERROR_SUCCESS) return rc;
  std::string cache_key;
  if (LookupsCacheable()) {
    AppendId(&cache_key, key);
    AppendName(&cache_key, name);
    if (auto hit = values_.find(cache_key); hit != values_.end()) {
      const CachedValue& v = hit->second;
      if (v.rc != ERROR_SUCCESS) return v.rc;
      return sink(v.type, reinterpret_cast<const BYTE*>(v.data.data()), v.data.size());
    }
  }
  // Moves the cache key away, so it can store just one result per call.
  const auto remember = [&](CachedValue value) {
    if (cache_key.empty() || !Cacheable(value.rc)) return;
    RememberLookup();
    values_.emplace(std::move(cache_key), std::move(value));
  };
  {
    Use use(statements_->get_value.stmt);
    const std::string fold = FoldedBytes(name);
    sqlite3_bind_int64(*use, 1, key);
    BindBytes(*use, 2, fold);
    int rc = sqlite3_step(*use);
    if (rc == SQLITE_ROW) {
      const auto type = static_cast<DWORD>(sqlite3_column_int64(*use, 0));
      const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(*use, 1));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(*use, 1));
      // Stored before the sink runs, whatever the sink returns. A value of 4096 bytes is still
      // cached, one of 4097 is not.
      if (size <= kMaxCachedValueSize)
        remember({ERROR_SUCCESS, type, std::string(reinterpret_cast<const char*>(data), size)});
      return sink(type, data, size);
    }
    if (rc != SQLITE_DONE) return ReadError(rc);
  }
  // No row can mean a missing value or a missing key, and only this path pays for a second query
  // to tell them apart.
  LONG rc = Exists(key);
  rc = rc == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : rc;
  remember({rc, 0, {}});
  return rc;
}

// The member pointer picks the statement, so both listings share this code. Exists runs first,
// since a deleted key would otherwise look like an empty one. Names are appended to the caller's
// vector, which may hold part of the list when an error is returned.
LONG Hive::ListNames(Statement Statements::*list, KeyId key, std::vector<std::u16string>* names) {
  std::lock_guard lock(mutex_);
  if (LONG rc = Connected(); rc != ERROR_SUCCESS) return rc;
  if (LONG rc = Exists(key); rc != ERROR_SUCCESS) return rc;
  Use use(((*statements_).*list).stmt);
  sqlite3_bind_int64(*use, 1, key);
  int rc;
  while ((rc = sqlite3_step(*use)) == SQLITE_ROW) names->push_back(ColumnName(*use, 0));
  return rc == SQLITE_DONE ? ERROR_SUCCESS : ReadError(rc);
}

LONG Hive::ListSubkeys(KeyId key, std::vector<std::u16string>* names) {
  return ListNames(&Statements::list_subkeys, key, names);
}

LONG Hive::ListValues(KeyId key, std::vector<std::u16string>* names) {
  return ListNames(&Statements::list_values, key, names);
}

// Does not check that the key exists: an id without child rows gives false.
LONG Hive::HasSubkeys(KeyId key, bool* has) {
  std::lock_guard lock(mutex_);
  if (LONG rc = Connected(); rc != ERROR_SUCCESS) return rc;
  Use use(statements_->has_subkeys.stmt);
  sqlite3_bind_int64(*use, 1, key);
  int rc = sqlite3_step(*use);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return ReadError(rc);
  *has = rc == SQLITE_ROW;
  return ERROR_SUCCESS;
}

// Reads the whole file at each call unless damage is already known. It leaves verified_ alone, so
// the first write still makes its own check under the write lock.
LONG Hive::Verify() {
  std::lock_guard lock(mutex_);
  if (damaged_) return ReportDamage(path_, damage_);
  if (LONG rc = Connected(); rc != ERROR_SUCCESS) return rc;
  if (const std::string problem = CheckIntegrity(db_); !problem.empty())
    return Damaged("its index does not agree with its rows or a page is broken (" + problem + ")");
  return ERROR_SUCCESS;
}

// Any result of the body other than ERROR_SUCCESS undoes all its changes, even a plain
// ERROR_FILE_NOT_FOUND. The body runs with mutex_ held and a transaction open, so it uses
// WalkLocked and not Walk, which would lock and begin again.
LONG Hive::WriteTransaction(const std::function<LONG()>& body) {
  if (!Writable()) {
    if (opened_read_only_ || access(path_.c_str(), W_OK) != 0)
      return ReportReadOnly(path_, "for this user (no write permission on the file)",
                            "Give this user write access to it (chmod u+w), or register as the user who owns it");
    return ReportReadOnly(
        path_, std::string("because ") + kReadOnlyMachineVariable + "=1 is set",
        std::string("Unset ") + kReadOnlyMachineVariable + " to register components or change machine-wide settings");
  }
  std::lock_guard lock(mutex_);
  // A damaged file stays untouched: a change would build on what it lost
  // (a broken index takes a second row for a key it cannot find).
  if (damaged_) return ReportDamage(path_, damage_);
  if (LONG rc = Connected(); rc != ERROR_SUCCESS) return rc;
  {
    Use begin(statements_->begin.stmt);
    // BEGIN IMMEDIATE takes the write lock before anything is read, so what the body finds stays
    // true until the commit.
    if (int rc = sqlite3_step(*begin); rc != SQLITE_DONE) return WriteError(rc);
  }
  // Done once, as it reads every page, and inside the transaction, so no other writer can change
  // the file between the check and the body.
  if (!verified_) {
    if (const std::string problem = CheckIntegrity(db_); !problem.empty()) {
      Use rollback(statements_->rollback.stmt);
      sqlite3_step(*rollback);
      return Damaged("its index does not agree with its rows or a page is broken (" + problem + ")");
    }
    verified_ = true;
  }
  LONG result = body();
  if (result == ERROR_SUCCESS) {
    Use commit(statements_->commit.stmt);
    if (int rc = sqlite3_step(*commit); rc != SQLITE_DONE) result = WriteError(rc);
  }
  // After some errors, a full disk for one, SQLite may have rolled back by itself. Autocommit is
  // off only while a transaction is still open, for example after a failed commit.
  if (result != ERROR_SUCCESS && !sqlite3_get_autocommit(db_)) {
    Use rollback(statements_->rollback.stmt);
    sqlite3_step(*rollback);
  }
  return result;
}

// Walks down the path and inserts the keys that are missing. In the end created speaks of the last
// key alone: with A present and B missing, A\B sets it to false and then to true.
LONG Hive::Create(KeyId start, const Components& path, KeyId* key, bool* created) {
  *created = false;
  return WriteTransaction([&]() -> LONG {
    if (LONG rc = Exists(start); rc != ERROR_SUCCESS) return rc;
    KeyId current = start;
    for (const std::u16string& name : path) {
      LONG rc = FindChild(current, name, &current);
      if (rc == ERROR_SUCCESS) {
        *created = false;
        continue;
      }
      if (rc != ERROR_FILE_NOT_FOUND) return rc;
      Use use(statements_->insert_key.stmt);
      const std::string bytes = NameBytes(name);
      const std::string fold = FoldedBytes(name);
      sqlite3_bind_int64(*use, 1, current);
      BindBytes(*use, 2, bytes);
      BindBytes(*use, 3, fold);
      if (int step = sqlite3_step(*use); step != SQLITE_DONE) return WriteError(step);
      // id is an INTEGER PRIMARY KEY and thus the rowid, so the last inserted rowid is the new
      // key's id and the parent of the next one.
      current = sqlite3_last_insert_rowid(db_);
      *created = true;
    }
    *key = current;
    return ERROR_SUCCESS;
  });
}

// Overwriting an existing value changes only type and data. The row stays, so the value keeps its
// first spelling and its place in ListValues.
LONG Hive::SetValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data,
                    DWORD size) {
  return WriteTransaction([&]() -> LONG {
    if (LONG rc = Exists(key); rc != ERROR_SUCCESS) return rc;
    Use use(statements_->set_value.stmt);
    const std::string bytes = NameBytes(name);
    const std::string fold = FoldedBytes(name);
    sqlite3_bind_int64(*use, 1, key);
    BindBytes(*use, 2, bytes);
    BindBytes(*use, 3, fold);
    // Bound as 64 bits so that a type above 0x7FFFFFFF stays positive; ReadValue casts it back to
    // DWORD.
    sqlite3_bind_int64(*use, 4, type);
    BindBytes(*use, 5, data, size);
    int rc = sqlite3_step(*use);
    return rc == SQLITE_DONE ? ERROR_SUCCESS : WriteError(rc);
  });
}

LONG Hive::DeleteValue(KeyId key, std::u16string_view name) {
  return WriteTransaction([&]() -> LONG {
    if (LONG rc = Exists(key); rc != ERROR_SUCCESS) return rc;
    Use use(statements_->delete_value.stmt);
    const std::string fold = FoldedBytes(name);
    sqlite3_bind_int64(*use, 1, key);
    BindBytes(*use, 2, fold);
    int rc = sqlite3_step(*use);
    if (rc != SQLITE_DONE) return WriteError(rc);
    // No deleted row means there was no such value; the rollback that follows has nothing to undo.
    return sqlite3_changes(db_) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG Hive::DeleteKey(KeyId start, const Components& path) {
  return WriteTransaction([&]() -> LONG {
    KeyId target = 0;
    if (LONG rc = WalkLocked(start, path, &target); rc != ERROR_SUCCESS) return rc;
    if (target == kRootId) return ERROR_ACCESS_DENIED;
    {
      Use use(statements_->has_subkeys.stmt);
      sqlite3_bind_int64(*use, 1, target);
      int rc = sqlite3_step(*use);
      // Deleting a key that has subkeys would leave them with a parent that does not exist, which
      // CheckSubtree reports as damage.
      if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;
      if (rc != SQLITE_DONE) return WriteError(rc);
    }
    // The schema has no foreign keys, so the values of the key must be deleted explicitly.
    for (sqlite3_stmt* stmt : {statements_->delete_key_values.stmt, statements_->delete_key.stmt}) {
      Use use(stmt);
      sqlite3_bind_int64(*use, 1, target);
      if (int rc = sqlite3_step(*use); rc != SQLITE_DONE) return WriteError(rc);
    }
    return ERROR_SUCCESS;
  });
}

LONG Hive::DeleteTree(KeyId start, const Components& path, bool keep_key) {
  return WriteTransaction([&]() -> LONG {
    KeyId target = 0;
    if (LONG rc = WalkLocked(start, path, &target); rc != ERROR_SUCCESS) return rc;
    // The root may be emptied but not removed, since Connect refuses a hive without it.
    if (target == kRootId && !keep_key) return ERROR_ACCESS_DENIED;
    if (LONG rc = CheckSubtree(target); rc != ERROR_SUCCESS) return rc;
    {
      // Values go first: the statement finds the subtree through the key rows, which the next one
      // deletes.
      Use use(statements_->delete_tree_values.stmt);
      sqlite3_bind_int64(*use, 1, target);
      if (int rc = sqlite3_step(*use); rc != SQLITE_DONE) return WriteError(rc);
    }
    Use use(statements_->delete_tree_keys.stmt);
    sqlite3_bind_int64(*use, 1, target);
    sqlite3_bind_int64(*use, 2, keep_key ? target : 0);
    int rc = sqlite3_step(*use);
    return rc == SQLITE_DONE ? ERROR_SUCCESS : WriteError(rc);
  });
}

}  // namespace vek::registry::detail
