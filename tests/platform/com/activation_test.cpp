/*
 * Drives class activation from registration to unloading, with a test module that writes its own
 * registry entries. A ProgID resolves to a class id, the class id leads to the module and its
 * factory, and the module stays loaded while an object refers to it. The fixture registers the
 * module first and then initialises COM on the test's thread. Some tests change the registry from
 * a forked child, so that this process has to notice a change it did not make. Others use a second
 * thread, because initialisation and error information belong to a thread.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "com/activation.h"
#include "com/errorinfo.h"
#include "com/server.h"
#include "registry/registry.h"
#include "sys/state.h"
#include "test_counter.h"
#include "testsupport/state.h"

using vek::com::ComPtr;

namespace {

std::string ModulePath() { return (vek::test::BuildLibDir() / "vek_test_com_module.so").string(); }

// Runs the module's own registration, as regsvr does.
void RegisterTestModule(const char* entry = "DllRegisterServer") {
  void* h = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto fn = reinterpret_cast<PfnDllRegisterServer>(dlsym(h, entry));
  ASSERT_NE(fn, nullptr);
  ASSERT_EQ(fn(), S_OK);
  // Gives back this function's own handle. Kept open, it would hold the module in memory and the
  // unload test could not see it go.
  dlclose(h);
}

bool ModuleLoaded() {
  // RTLD_NOLOAD gives a handle only when the module is already mapped, but that handle counts as a
  // reference, so it has to be closed again.
  void* h = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);
  return true;
}

class Activation : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestModule();
    // S_OK and not S_FALSE is required, so a test that leaves an initialisation unbalanced on this
    // thread shows up in the next SetUp.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(Activation, ProgIdFollowsCurVerToClassAndCreatesThroughFactory) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"Vek.TestCounter", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestCounter);
  ComPtr<ITestCounter> counter;
  ASSERT_EQ(vek::com::CreateInstance(u"Vek.TestCounter", &counter, CLSCTX_ALL), S_OK);
  counter->Add(5);
  counter->Add(-2);
  // The base interface answers through the same object.
  ComPtr<ITestValue> value = counter.As<ITestValue>();
  // The sum 5 - 2 = 3 is read through the base interface, which shows that both pointers reach the
  // same state.
  ASSERT_TRUE(value);
  LONG v = 0;
  value->get_Value(&v);
  EXPECT_EQ(v, 3);
  // COM asks that a query for IUnknown give the same pointer whichever interface it starts from,
  // so comparing the two pointers decides identity.
  ComPtr<IUnknown> a = counter.As<IUnknown>(), b = value.As<IUnknown>();
  EXPECT_EQ(a.Get(), b.Get()) << "IUnknown identity";
}

TEST_F(Activation, CurVerRedirectsToAnotherVersion) {
  // A CurVer naming a ProgID whose CLSID differs wins over the direct CLSID value.
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Vek.Other.2\\CLSID", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  // No class is registered under this id. That is enough here, because the test resolves the name
  // and creates nothing.
  std::u16string other = u"{00000000-1111-2222-3333-444444444444}";
  // The length is in bytes, two for each UTF-16 unit, and leaves out the terminating NUL.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(other.c_str()), DWORD(other.size() * 2));
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Vek.TestCounter\\CurVer", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  std::u16string cur = u"Vek.Other.2";
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(cur.c_str()), DWORD(cur.size() * 2));
  RegCloseKey(key);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"Vek.TestCounter", &clsid), S_OK);
  EXPECT_EQ(vek::com::GuidToString(clsid), "{00000000-1111-2222-3333-444444444444}");
}

TEST_F(Activation, ErrorsForUnknownClassContextAndProgId) {
  ComPtr<IUnknown> obj;
  constexpr CLSID unknown = vek::com::Guid("{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IUnknown::kIid,
                             reinterpret_cast<void**>(obj.ReleaseAndGetAddressOf())),
            REGDB_E_CLASSNOTREG);
  // The class is registered, but as an in-process server, so asking for a local server alone finds
  // nothing.
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_LOCAL_SERVER, IUnknown::kIid,
                             reinterpret_cast<void**>(obj.ReleaseAndGetAddressOf())),
            REGDB_E_CLASSNOTREG);
  // This creation has to succeed, as the interface queries below run on the object it leaves in
  // obj.
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, ITestCounter::kIid,
                             reinterpret_cast<void**>(obj.ReleaseAndGetAddressOf())),
            S_OK);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"No.Such.Class", &clsid), CO_E_CLASSSTRING);
  // An interface the object lacks.
  ComPtr<ISupportErrorInfo> sei;
  EXPECT_EQ(obj.As(&sei), S_OK);
  ComPtr<IClassFactory> cf;
  // Of the two queries only this one is refused: the object supports error information but is not
  // its own class factory.
  EXPECT_EQ(obj.As(&cf), E_NOINTERFACE);
}

TEST_F(Activation, UnregisteredClassIsGone) {
  RegisterTestModule("DllUnregisterServer");
  ComPtr<ITestCounter> counter;
  // The two look-ups fail with different codes: a missing class gives REGDB_E_CLASSNOTREG, a
  // missing ProgID CO_E_CLASSSTRING.
  EXPECT_EQ(vek::com::CreateInstance(CLSID_TestCounter, &counter), REGDB_E_CLASSNOTREG);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"Vek.TestCounter", &clsid), CO_E_CLASSSTRING);
}

// Class and ProgID look-ups are remembered in the process; an unregistration
// or registration by another process is seen by the very next creation.
TEST_F(Activation, RegistrationChangesOfAnotherProcessAreSeenAtOnce) {
  ComPtr<ITestCounter> keep;  // the module stays loaded throughout
  ASSERT_EQ(vek::com::CreateInstance(u"Vek.TestCounter", &keep), S_OK);
  // The child works on a copy of this process's memory, so nothing it remembers reaches the
  // parent. The parent can learn of the change only from the stored registry.
  const auto in_child = [](const char* entry) {
    const pid_t child = fork();
    if (child == 0) {
      void* h = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
      auto fn = h ? reinterpret_cast<PfnDllRegisterServer>(dlsym(h, entry)) : nullptr;
      // Leaves without exit handlers or static destructors, which would otherwise run a second
      // time in the copy of the test program.
      _exit(fn && fn() == S_OK ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // The order matters: the first step must replace a remembered success, the second a remembered
  // failure.
  struct Step {
    const char* entry;
    HRESULT by_class;
    HRESULT by_progid;
  } steps[] = {{"DllUnregisterServer", REGDB_E_CLASSNOTREG, CO_E_CLASSSTRING}, {"DllRegisterServer", S_OK, S_OK}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.entry);
    ASSERT_EQ(in_child(step.entry), 0);
    ComPtr<ITestCounter> counter;
    EXPECT_EQ(vek::com::CreateInstance(CLSID_TestCounter, &counter), step.by_class);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Vek.TestCounter", &clsid), step.by_progid);
    // Creation by name resolves the ProgID first, so after unregistering it reports the ProgID's
    // error and not the class's.
    EXPECT_EQ(vek::com::CreateInstance(u"Vek.TestCounter", &counter), step.by_class == S_OK ? S_OK : step.by_progid);
  }
}

// A key name as the registry compares it: lower case, UTF-16 big-endian.
std::string FoldedName(std::string_view ascii) {
  std::string bytes;
  // Each ASCII character gives a zero byte and its lower-case code: 'I' (0x49) becomes 00 69, and
  // "InprocServer32" becomes 28 bytes.
  for (char c : ascii) {
    bytes.push_back('\0');
    bytes.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c));
  }
  return bytes;
}

// Removes every module path from the hive file as a tool using SQLite itself
// would; true when something was removed.
bool DropServerPathsThroughSqlite(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  bool removed = false;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    // Waits up to ten seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* stmt = nullptr;
    // Only the values go, the keys stay. The ProgID therefore still resolves afterwards, and
    // creation by name fails at the class.
    if (sqlite3_prepare_v2(db, "DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE fold = ?1)", -1, &stmt,
                           nullptr) == SQLITE_OK) {
      const std::string fold = FoldedName("InprocServer32");
      // Bound as a blob with its length, because the name contains zero bytes.
      sqlite3_bind_blob(stmt, 1, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
      // A DELETE that matches nothing also ends with SQLITE_DONE, so the change count is needed as
      // well. No transaction is opened, so the statement commits by itself.
      removed = sqlite3_step(stmt) == SQLITE_DONE && sqlite3_changes(db) > 0;
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close_v2(db);
  return removed;
}

// Whoever changed the registrations (this library in another process, a
// tool that wrote through SQLite and was killed right after its commit, or
// a state directory removed and made again), the next creation sees it.
TEST_F(Activation, RegistrationChangesOfAnyWriterAreSeenAtOnce) {
  ComPtr<ITestCounter> keep;  // the module stays loaded throughout
  ASSERT_EQ(vek::com::CreateInstance(u"Vek.TestCounter", &keep), S_OK);
  const std::filesystem::path state = vek::sys::StateDir();
  const std::filesystem::path hives[] = {vek::sys::RegistryHivePath("HKCU"), vek::sys::RegistryHivePath("HKLM")};
  const auto in_child = [](const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = -1;
    waitpid(child, &status, 0);
    // A child ended by a signal is reported as 128 plus its number, so SIGKILL (9) gives 137 and
    // cannot be confused with the small exit codes the writers return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
  };
  // The handle is left open because this runs in the child, which exits right after.
  const auto run_entry = [](const char* entry) {
    void* h = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    auto fn = h ? reinterpret_cast<PfnDllRegisterServer>(dlsym(h, entry)) : nullptr;
    return fn && fn() == S_OK ? 0 : 1;
  };
  // Each step starts from the registry the one before it left, so the steps cannot be reordered:
  // the entries are dropped, restored, lost with the directory and restored again.
  struct Step {
    const char* what;
    std::function<int()> writer;
    int status;
    HRESULT by_class;
    HRESULT by_progid;
  } steps[] = {
      {"module paths dropped through SQLite, writer killed after its commit",
       [&] {
         bool removed = false;
         // The |= does not short-circuit, so both hives are edited, and one that held a module
         // path is enough.
         for (const auto& hive : hives) removed |= DropServerPathsThroughSqlite(hive);
         if (!removed) return 1;
         raise(SIGKILL);
         return 2;
       },
       128 + SIGKILL, REGDB_E_CLASSNOTREG, REGDB_E_CLASSNOTREG},
      {"registered again", [&] { return run_entry("DllRegisterServer"); }, 0, S_OK, S_OK},
      {"state directory removed and made again",
       [&] {
         std::error_code ec;
         std::filesystem::remove_all(state, ec);
         // create_directories returns false for a directory that already exists, so this also
         // proves that the removal took place.
         if (ec || !std::filesystem::create_directories(state, ec)) return 1;
         HKEY key = nullptr;
         if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
             ERROR_SUCCESS)
           return 2;
         RegCloseKey(key);
         return 0;
       },
       0, REGDB_E_CLASSNOTREG, CO_E_CLASSSTRING},
      {"registered in the new state directory", [&] { return run_entry("DllRegisterServer"); }, 0, S_OK, S_OK},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Create both ways first, so the look-ups could come from memory.
    ComPtr<ITestCounter> counter;
    // The results are ignored on purpose: after a step that took the registration away these calls
    // fail, and a remembered failure must be given up just like a remembered success.
    vek::com::CreateInstance(CLSID_TestCounter, &counter);
    vek::com::CreateInstance(u"Vek.TestCounter", &counter);
    ASSERT_EQ(in_child(step.writer), step.status);
    EXPECT_EQ(vek::com::CreateInstance(CLSID_TestCounter, &counter), step.by_class);
    EXPECT_EQ(vek::com::CreateInstance(u"Vek.TestCounter", &counter), step.by_progid);
  }
}

TEST_F(Activation, ModuleUnloadsOnlyWhenLastReferenceIsGone) {
  ComPtr<ITestCounter> counter;
  ASSERT_EQ(vek::com::CreateInstance(CLSID_TestCounter, &counter), S_OK);
  ComPtr<ITestCounter> second = counter;
  // Two smart pointers hold the object, so AddRef reports 3 and Release goes back to 2. The exact
  // counts show that creation left no extra reference behind.
  EXPECT_EQ(counter->AddRef(), 3u);
  EXPECT_EQ(counter->Release(), 2u);
  CoFreeUnusedLibraries();
  EXPECT_TRUE(ModuleLoaded());
  counter.Reset();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(ModuleLoaded()) << "one reference left";
  second.Reset();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(ModuleLoaded());
  // And it loads again on demand.
  ASSERT_EQ(vek::com::CreateInstance(CLSID_TestCounter, &counter), S_OK);
}

TEST(ActivationWithoutInit, FailsWithNotInitialized) {
  // A plain TEST without the fixture, so the module is registered here but COM is not yet
  // initialised on this thread.
  RegisterTestModule();
  ComPtr<ITestCounter> counter;
  EXPECT_EQ(vek::com::CreateInstance(CLSID_TestCounter, &counter), CO_E_NOTINITIALIZED);
  // Counted per thread: another thread's initialisation does not count here.
  std::thread([] { CoInitializeEx(nullptr, 0); }).join();
  EXPECT_EQ(vek::com::CreateInstance(CLSID_TestCounter, &counter), CO_E_NOTINITIALIZED);
  EXPECT_EQ(CoInitializeEx(nullptr, 0), S_OK);
  // The repeated call returns S_FALSE but still counts. Two CoUninitialize calls are needed, and
  // creation works between them.
  EXPECT_EQ(CoInitializeEx(nullptr, 0), S_FALSE);
  CoUninitialize();
  EXPECT_EQ(vek::com::CreateInstance(CLSID_TestCounter, &counter), S_OK);
  // Released before the last CoUninitialize, so the object does not outlive the initialisation it
  // was created under.
  counter.Reset();
  CoUninitialize();
  EXPECT_EQ(vek::com::CreateInstance(CLSID_TestCounter, &counter), CO_E_NOTINITIALIZED);
}

TEST_F(Activation, ErrorInfoTravelsFromServerAndStaysPerThread) {
  ComPtr<ITestCounter> counter;
  ASSERT_EQ(vek::com::CreateInstance(CLSID_TestCounter, &counter), S_OK);
  vek::com::Bstr message(u"bad value");
  EXPECT_EQ(counter->Fail(message), E_FAIL);
  // Has to come before the take below, which clears the record: afterwards an empty result on the
  // other thread would prove nothing.
  std::thread([] { EXPECT_FALSE(vek::com::TakeErrorInfo().present); }).join();
  auto info = vek::com::TakeErrorInfo();
  ASSERT_TRUE(info.present);
  EXPECT_EQ(info.description, u"bad value");
  EXPECT_EQ(info.source, u"TestCounter");
  EXPECT_EQ(info.guid, ITestCounter::kIid);
  EXPECT_FALSE(vek::com::TakeErrorInfo().present) << "taking clears it";
}

}  // namespace
