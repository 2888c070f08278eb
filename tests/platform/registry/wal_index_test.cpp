// The WAL index header the registry reads to tell whether anything was
// committed: only a whole header of the layout it knows is trusted, and with
// any other nothing is cached, so every read goes to the database.
//
// A VFS of the test's own stands between SQLite and the real one: SQLite's
// own mapping of the index is the real one (it keeps the first region it got
// for the connection's life), and any later mapping of that region, the
// watch's, shows a header the test writes.
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "commit_watch.h"
#include "registry_fixture.h"
#include "sys/state.h"

namespace vek::test {
namespace {

using registry::detail::CommitWatch;

constexpr std::uint32_t kKnownVersion = 3007000;
constexpr std::size_t kHeaderWords = 12;
constexpr std::size_t kIsInitByte = 12;

// The header the watch is shown: two copies of 48 bytes.
struct ShownIndex {
  std::vector<std::uint32_t> words = std::vector<std::uint32_t>(32768 / 4);

  void Set(std::uint32_t version, bool initialised, std::uint32_t change) {
    std::array<std::uint32_t, kHeaderWords> header{};
    header[0] = version;
    header[2] = change;  // a word that moves with every commit
    unsigned char* bytes = reinterpret_cast<unsigned char*>(header.data());
    bytes[kIsInitByte] = initialised ? 1 : 0;
    std::memcpy(words.data(), header.data(), sizeof header);
    std::memcpy(words.data() + kHeaderWords, header.data(), sizeof header);
  }
};

ShownIndex g_shown;
sqlite3_vfs* g_real = nullptr;

struct ShimFile {
  sqlite3_file base;
  bool first_region_mapped;  // SQLite has its own mapping of the index
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* Shim(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Shim(file)->Real(); }

const sqlite3_io_methods kMethods = {
    3,
    [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); },
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xWrite(Real(f), b, n, o); },
    [](sqlite3_file* f, sqlite3_int64 s) { return Real(f)->pMethods->xTruncate(Real(f), s); },
    [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* s) { return Real(f)->pMethods->xFileSize(Real(f), s); },
    [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); },
    [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); },
    [](sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); },
    [](sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
    [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
      if (region == 0 && Shim(f)->first_region_mapped) {
        *out = g_shown.words.data();
        return SQLITE_OK;
      }
      const int rc = Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
      if (region == 0 && rc == SQLITE_OK && *out) Shim(f)->first_region_mapped = true;
      return rc;
    },
    [](sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); },
    [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
    [](sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); },
    [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), o, n, p); },
    [](sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); },
};

int ShimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  ShimFile* shim = new (file) ShimFile{};
  const int rc = g_real->xOpen(g_real, name, shim->Real(), flags, out_flags);
  // SQLite closes a file only when it has methods.
  shim->base.pMethods = rc == SQLITE_OK && shim->Real()->pMethods ? &kMethods : nullptr;
  return rc;
}

// The test VFS as the default for this scope: every connection opened
// meanwhile (the registry's hives too) goes through it. It lives on with the
// process, as the connections opened through it may.
sqlite3_vfs g_vfs{};

class ScopedShownIndex {
 public:
  ScopedShownIndex() {
    if (!g_real) g_real = sqlite3_vfs_find(nullptr);
    sqlite3_vfs& vfs_ = g_vfs;
    vfs_ = *g_real;
    vfs_.iVersion = 1;  // the real one's later members are not forwarded
    vfs_.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
    vfs_.zName = "shown-wal-index";
    vfs_.pAppData = nullptr;
    vfs_.xOpen = ShimOpen;
    vfs_.xDelete = [](sqlite3_vfs*, const char* n, int s) { return g_real->xDelete(g_real, n, s); };
    vfs_.xAccess = [](sqlite3_vfs*, const char* n, int f, int* r) { return g_real->xAccess(g_real, n, f, r); };
    vfs_.xFullPathname = [](sqlite3_vfs*, const char* n, int s, char* o) {
      return g_real->xFullPathname(g_real, n, s, o);
    };
    vfs_.xDlOpen = [](sqlite3_vfs*, const char* n) { return g_real->xDlOpen(g_real, n); };
    vfs_.xDlError = [](sqlite3_vfs*, int n, char* m) { g_real->xDlError(g_real, n, m); };
    vfs_.xDlSym = [](sqlite3_vfs*, void* h, const char* s) { return g_real->xDlSym(g_real, h, s); };
    vfs_.xDlClose = [](sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); };
    vfs_.xRandomness = [](sqlite3_vfs*, int n, char* o) { return g_real->xRandomness(g_real, n, o); };
    vfs_.xSleep = [](sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); };
    vfs_.xCurrentTime = [](sqlite3_vfs*, double* t) { return g_real->xCurrentTime(g_real, t); };
    vfs_.xGetLastError = [](sqlite3_vfs*, int n, char* m) { return g_real->xGetLastError(g_real, n, m); };
    sqlite3_vfs_register(&g_vfs, 1);
  }
  ~ScopedShownIndex() {
    sqlite3_vfs_register(g_real, 1);
    sqlite3_vfs_unregister(&g_vfs);
  }
  ScopedShownIndex(const ScopedShownIndex&) = delete;
  ScopedShownIndex& operator=(const ScopedShownIndex&) = delete;
};

// A connection in WAL mode that has read once, so SQLite holds its mapping.
sqlite3* OpenWal(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  return db;
}

struct LayoutCase {
  const char* name;
  std::uint32_t version;
  bool initialised;
  bool usable;
};

using WalIndexLayout = RegistryTest;

TEST_F(WalIndexLayout, OnlyAWholeHeaderOfTheKnownLayoutIsTrusted) {
  const LayoutCase cases[] = {
      {"the known layout", kKnownVersion, true, true},
      {"another layout version", kKnownVersion + 1, true, false},
      {"an older layout version", kKnownVersion - 1, true, false},
      {"an index not set up", kKnownVersion, false, false},
  };
  const ScopedShownIndex shim;
  sqlite3* db = OpenWal(sys::StateDir() / "layout.db");
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_shown.Set(c.version, c.initialised, 1);
    const CommitWatch watch(db);
    EXPECT_EQ(watch.usable(), c.usable);
    CommitWatch::Header header{};
    EXPECT_EQ(watch.Read(&header), c.usable);
    if (!c.usable) continue;
    // Trusted only while it stays so: a header changing its layout, or caught
    // half rewritten, is not.
    g_shown.Set(kKnownVersion + 1, true, 2);
    EXPECT_FALSE(watch.Read(&header));
    g_shown.Set(kKnownVersion, true, 3);
    g_shown.words[kHeaderWords + 2] = 4;
    EXPECT_FALSE(watch.Read(&header));
  }
  sqlite3_close(db);
}

// With an index of a layout it does not know, the registry caches nothing:
// a change committed by another connection is seen at the very next read,
// though the header it is shown never moves.
TEST_F(WalIndexLayout, AnUnknownLayoutCachesNothing) {
  const ScopedShownIndex shim;
  g_shown.Set(kKnownVersion + 1, true, 1);
  const char16_t* path = u"Software\\Quelmor\\QuelmorVek\\Layout";
  Key key = Create(HKEY_CURRENT_USER, path);
  ASSERT_EQ(SetDword(key.get(), u"Value", 1), ERROR_SUCCESS);
  for (DWORD expected : {1u, 2u, 3u}) {
    SCOPED_TRACE(expected);
    if (expected > 1) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(sys::RegistryHivePath("HKCU").c_str(), &db), SQLITE_OK);
      sqlite3_busy_timeout(db, 10000);
      const std::string sql = "UPDATE vals SET data = X'0" + std::to_string(expected) + "000000'";
      EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    for (int read = 0; read < 2; ++read) {
      Key opened;
      ASSERT_EQ(Open(HKEY_CURRENT_USER, path, &opened, KEY_READ), ERROR_SUCCESS);
      const auto value = Read(opened.get(), u"Value");
      ASSERT_TRUE(value);
      EXPECT_EQ(value->bytes, Bytes(reinterpret_cast<const BYTE*>(&expected), reinterpret_cast<const BYTE*>(&expected + 1)));
    }
  }
}

}  // namespace
}  // namespace vek::test
