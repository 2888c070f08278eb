#include "object_lifetime.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "object_names.h"
#include "sys/file_lock.h"
#include "sys/fork_guard.h"
#include "sys/leftovers.h"
#include "sys/state.h"

namespace vek::sys::detail {
namespace {

// The gate is held for a few system calls only; a holder stopped inside it
// must not block everyone else for ever.
constexpr std::chrono::milliseconds kGateTimeout{10000};

// Not a ".lock" name: the clean-up of lock files never takes it for one.
constexpr const char* kHoldersFolder = "holders.d";
constexpr const char* kGatesFileName = "gates";
// A record lists names of at most NAME_MAX bytes, each once; more than this
// is no record of ours.
constexpr std::size_t kMaxRecordSize = std::size_t{64} << 20;
constexpr int kRecordAttempts = 100;

// This process's mark on an object, shared by its holders here.
struct Mark {
  void* mapping = nullptr;
  int holders = 0;
};

struct DirState {
  int gates = -1;
  int record = -1;  // this process's record, made with its first object
  std::unordered_set<std::string> recorded;
  std::unordered_map<std::string, Mark> marks;  // by file name
};

// Every gate user of this process, and the table. A forked child shares the
// open files of its parent's gates file and record: it drops its copies
// and opens its own.
std::mutex g_mutex;
std::map<std::string, DirState> g_dirs;

void BeforeFork() { g_mutex.lock(); }
void AfterForkInParent() { g_mutex.unlock(); }
void AfterForkInChild() {
  for (auto& [dir, state] : g_dirs) {
    close(state.gates);
    if (state.record >= 0) close(state.record);
  }
  g_dirs.clear();
  g_mutex.unlock();
}
const ForkGuard g_fork_guard{ForkLock::kObjectHolders, &BeforeFork, &AfterForkInParent, &AfterForkInChild};

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

off_t GateOf(std::string_view file_name) {
  return static_cast<off_t>(Fnv1a64(file_name) & ((std::uint64_t{1} << 62) - 1));
}

// Opens the object's file; `held` tells whether some holder's mark is on it.
// -1 (errno) when it cannot be opened (ENOENT: there is none).
int OpenAndJudge(const std::string& file_name, bool* held) {
  const int fd = shm_open(file_name.c_str(), O_RDWR, 0);
  if (fd < 0) return -1;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  *held = fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;  // cannot tell: held
  return fd;
}

// A name a record may make us remove: an object of this state directory.
bool OfThisDirectory(std::string_view file_name, const std::string& token) {
  const std::string section = "/vek-" + token + "-m-";
  const std::string semaphore = "/sem.vek-" + token + "-s-";
  return (file_name.starts_with(section) || file_name.starts_with(semaphore)) && file_name.size() <= NAME_MAX + 1 &&
         file_name.find('/', 1) == std::string_view::npos && file_name.find('\0') == std::string_view::npos;
}

bool MakeRecord(DirState& state, const std::filesystem::path& lock_dir) {
  const std::filesystem::path folder = lock_dir / kHoldersFolder;
  const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < kRecordAttempts; ++attempt) {
    const std::filesystem::path path =
        folder / (std::to_string(getpid()) + "-" + HexToken(Fnv1a64(std::to_string(now + attempt)), 8));
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    // A clean-up may take a record for a dead one's between its making and
    // its lock: then it is no longer ours, and another name is taken.
    if (LockBytes(fd, LockKind::kExclusive, 0, 1) && NamesOpenFile(fd, path)) {
      state.record = fd;
      return true;
    }
    close(fd);
  }
  errno = EAGAIN;
  return false;
}

// Lists `file_name` in this process's record (once), before the object can
// be made: whatever this process leaves, the next one finds.
bool Record(DirState& state, const std::filesystem::path& lock_dir, const std::string& file_name) {
  if (state.recorded.count(file_name)) return true;
  if (state.record < 0 && !MakeRecord(state, lock_dir)) return false;
  const std::string line = file_name + "\n";
  if (write(state.record, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    if (errno == 0) errno = EIO;
    return false;
  }
  state.recorded.insert(file_name);
  return true;
}

// Removes the object when no live process holds it; left alone while someone
// is at its gate (that one judges it itself).
void RemoveIfUnheld(const std::string& dir_key, const std::string& file_name) {
  std::lock_guard<std::mutex> guard(g_mutex);
  const auto dir = g_dirs.find(dir_key);
  if (dir == g_dirs.end()) return;
  const int gates = dir->second.gates;
  const off_t gate = GateOf(file_name);
  if (!LockBytes(gates, LockKind::kExclusive, gate, 1)) return;
  bool held = true;
  const int fd = OpenAndJudge(file_name, &held);
  if (fd >= 0) {
    if (!held) shm_unlink(file_name.c_str());
    close(fd);
  }
  LockBytes(gates, LockKind::kNone, gate, 1);
}

bool ReadRecord(int fd, std::string& bytes) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxRecordSize) return false;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// Removes what dead processes left: the objects their records list that no
// live process holds, their records, and lock files in `lock_dir` that
// nobody holds or uses.
void RemoveLeftovers(const std::filesystem::path& lock_dir) {
  const std::filesystem::path folder = lock_dir / kHoldersFolder;
  const std::string token = NamespaceToken();
  std::vector<std::string> records;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name != kGatesFileName) records.push_back(name);
    }
    closedir(dir);
  }
  for (const std::string& name : records) {
    const std::filesystem::path path = folder / name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    // Locked by its maker while that lives.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && LockBytes(fd, LockKind::kShared, 0, 1) &&
        NamesOpenFile(fd, path)) {
      std::string bytes;
      if (ReadRecord(fd, bytes)) {
        // Only whole lines: a write cut short by the maker's death is no name.
        std::size_t start = 0;
        for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
          const std::string file_name = bytes.substr(start, end - start);
          if (OfThisDirectory(file_name, token)) RemoveIfUnheld(lock_dir.string(), file_name);
        }
      }
      unlink(path.c_str());
    }
    close(fd);
  }

  // Lock files nobody holds or uses (each user locks at least a part).
  std::vector<std::string> names;
  if (DIR* dir = opendir(lock_dir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.ends_with(".lock")) names.push_back(name);
    }
    closedir(dir);
  }
  for (const std::string& name : names) {
    const std::filesystem::path path = lock_dir / name;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && LockBytes(fd, LockKind::kExclusive, 0, 0) &&
        NamesOpenFile(fd, path))
      unlink(path.c_str());
    close(fd);
  }
}

}  // namespace

const StateNamespace& CurrentNamespace() {
  static constexpr const char* kVariables[] = {kStateDirVariable, "XDG_STATE_HOME", "HOME"};
  struct Memo {
    std::optional<std::string> values[3];  // unset differs from empty
    StateNamespace found;
  };
  thread_local Memo memo;
  bool same = !memo.found.lock_dir.empty();
  for (int i = 0; i < 3 && same; ++i) {
    const char* value = std::getenv(kVariables[i]);
    same = value ? (memo.values[i] && *memo.values[i] == value) : !memo.values[i];
  }
  if (!same) {
    memo.found = {LockDir(), NamespaceToken()};
    for (int i = 0; i < 3; ++i) {
      const char* value = std::getenv(kVariables[i]);
      memo.values[i] = value ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  return memo.found;
}

bool JoinLockFolder(const std::filesystem::path& lock_dir) {
  const std::string key = lock_dir.string();
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_dirs.count(key)) return true;
    const std::filesystem::path folder = lock_dir / kHoldersFolder;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const int fd = open((folder / kGatesFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    g_dirs[key].gates = fd;
  }
  // The first of this process here: what dead ones left goes now, whatever
  // names this process will use.
  RemoveLeftovers(lock_dir);
  return true;
}

ObjectLifetime::~ObjectLifetime() { Abandon(); }

bool ObjectLifetime::OpenGate() {
  if (!inside_.owns_lock()) inside_ = std::unique_lock<std::mutex>(g_mutex);
  const auto it = g_dirs.find(dir_);
  if (it == g_dirs.end()) {
    inside_.unlock();
    errno = EBADF;
    return false;
  }
  fd_ = it->second.gates;
  if (!LockBytes(fd_, LockKind::kExclusive, gate_, 1, DeadlineAfter(kGateTimeout))) {
    const int saved = errno;
    fd_ = -1;
    inside_.unlock();
    errno = saved;
    return false;
  }
  return true;
}

void ObjectLifetime::CloseGate() {
  if (fd_ >= 0) LockBytes(fd_, LockKind::kNone, gate_, 1);
  fd_ = -1;
  if (inside_.owns_lock()) inside_.unlock();
}

bool ObjectLifetime::Enter(const std::filesystem::path& lock_dir, std::string_view file_name, bool* alone,
                           int* made_file) {
  dir_ = lock_dir.string();
  file_ = file_name;
  gate_ = GateOf(file_);
  owner_ = getpid();
  held_ = false;
  live_ = -1;
  if (!JoinLockFolder(lock_dir)) return false;
  if (!OpenGate()) return false;
  DirState& state = g_dirs[dir_];
  if (state.marks.count(file_)) {  // held here already
    *alone = false;
    return true;
  }
  bool held = false;
  int fd = -1;
  const bool recorded = Record(state, lock_dir, file_);
  // Mostly there is none: making it tells so at once.
  if (recorded && made_file) {
    *made_file = shm_open(file_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (*made_file >= 0) {
      *alone = true;
      return true;
    }
  }
  if (recorded && (!made_file || errno == EEXIST)) fd = OpenAndJudge(file_, &held);
  if (!recorded || (fd < 0 && errno != ENOENT)) {
    const int saved = errno;
    CloseGate();
    errno = saved;
    return false;
  }
  *alone = fd < 0 || !held;
  if (!*alone) {
    live_ = fd;  // becomes this process's mark
    return true;
  }
  if (fd >= 0) {
    close(fd);
    shm_unlink(file_.c_str());  // a dead holder's: it goes
  }
  if (made_file) {
    *made_file = shm_open(file_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (*made_file < 0) {
      const int saved = errno;
      CloseGate();
      errno = saved;
      return false;
    }
  }
  return true;
}

bool ObjectLifetime::Hold(bool made) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  Mark& mark = g_dirs[dir_].marks[file_];
  if (mark.holders > 0 && !made) {
    ++mark.holders;
    held_ = true;
    CloseGate();
    return true;
  }
  // The mark's open file lives only in a mapping of its own, which a forked
  // child does not get: the mark is this process's, and goes with it.
  int fd = live_;
  live_ = -1;
  if (made && fd >= 0) {
    close(fd);  // of the object that was there before
    fd = -1;
  }
  if (fd < 0) fd = shm_open(file_.c_str(), O_RDWR, 0);
  void* mapping = MAP_FAILED;
  if (fd >= 0 && LockBytes(fd, LockKind::kShared, 0, 0)) {
    mapping = mmap(nullptr, PageSize(), PROT_NONE, MAP_SHARED, fd, 0);
    if (mapping != MAP_FAILED && madvise(mapping, PageSize(), MADV_DONTFORK) != 0) {
      const int saved = errno;
      munmap(mapping, PageSize());
      mapping = MAP_FAILED;
      errno = saved;
    }
  }
  const int saved = errno;
  if (fd >= 0) close(fd);
  if (mapping == MAP_FAILED) {
    if (mark.holders == 0) g_dirs[dir_].marks.erase(file_);
    errno = saved;
    return false;
  }
  // An object made anew under holders of this process (its name was removed
  // behind their back): the mark moves to the new one.
  if (mark.mapping) munmap(mark.mapping, PageSize());
  mark.mapping = mapping;
  ++mark.holders;
  held_ = true;
  CloseGate();
  return true;
}

void ObjectLifetime::Abandon() {
  if (live_ >= 0) close(live_);
  live_ = -1;
  if (inside_.owns_lock()) CloseGate();
}

void ObjectLifetime::Release(const std::function<void()>& remove) {
  if (!held_ || getpid() != owner_) return;
  held_ = false;
  inside_ = std::unique_lock<std::mutex>(g_mutex);
  const auto dir = g_dirs.find(dir_);
  if (dir == g_dirs.end()) {
    inside_.unlock();
    return;
  }
  const auto mark = dir->second.marks.find(file_);
  if (mark == dir->second.marks.end() || --mark->second.holders > 0) {
    inside_.unlock();
    return;
  }
  void* mapping = mark->second.mapping;
  dir->second.marks.erase(mark);
  const bool gated = OpenGate();
  munmap(mapping, PageSize());  // this process's mark goes with its open file
  if (!gated) return;           // left for the clean-up after this process
  // No mark left on the file: nobody else holds the object, so it goes
  // before anyone can open it again.
  bool held = true;
  const int fd = OpenAndJudge(file_, &held);
  if (fd >= 0) {
    if (!held) remove();
    close(fd);
  }
  CloseGate();
}

bool ObjectLifetime::WithGate(const std::function<void()>& action) {
  if (!held_ || !OpenGate()) return false;
  action();
  CloseGate();
  return true;
}

}  // namespace vek::sys::detail

namespace vek::sys {

void CleanUpStateDirectory() { detail::JoinLockFolder(LockDir()); }

}  // namespace vek::sys
