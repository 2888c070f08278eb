/*
 * Checks that registry changes are refused where access is missing. An environment variable or the
 * hive file's mode makes HKLM read-only, and both tests run the same list of changes against the
 * fixture's small tree, then confirm that it still reads the same and that HKCU still takes
 * writes. The file-mode test does so in a forked child, which reports through its exit status. The
 * last test uses HKCU alone and compares what a handle permits with the access it was opened for.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/child_process.h"
#include "registry_fixture.h"
#include "sys/state.h"

namespace vek::test {
namespace {

class Access : public RegistryTest {
 protected:
  // The value and the sub-key give the delete attempts in Changes a real target, so a refusal
  // can't be confused with a missing name.
  void SetUp() override {
    Key key = Create(HKEY_LOCAL_MACHINE, u"Software\\IVI");
    ASSERT_EQ(SetBytes(key.get(), u"IviStandardRootDir", REG_SZ, BytesOf(u"/opt/ivi", true)),
              ERROR_SUCCESS);
    Create(key.get(), u"Leaf");
  }

  // Every kind of change below HKLM\Software\IVI; each must be refused.
  static std::vector<std::pair<const char*, LONG>> Changes() {
    Key key;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\IVI", &key), ERROR_SUCCESS);
    Key child;
    return {
        {"set value", SetDword(key.get(), u"New", 1)},
        {"delete value", RegDeleteValueW(key.get(), u"IviStandardRootDir")},
        {"create key", RegCreateKeyExW(key.get(), u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                       child.out(), nullptr)},
        {"delete key", RegDeleteKeyW(key.get(), u"Leaf")},
        {"delete tree", RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\IVI")},
        {"set at root", SetDword(HKEY_LOCAL_MACHINE, u"New", 1)},
    };
  }

  static bool StillReadable() {
    Key key;
    if (Open(HKEY_LOCAL_MACHINE, u"Software\\IVI", &key, KEY_READ) != ERROR_SUCCESS) return false;
    // Leaf must be the one sub-key: a New that got in, or a Leaf that went, fails the comparison.
    return Read(key.get(), u"IviStandardRootDir").has_value() &&
           SubkeyNames(key.get()) == std::vector<std::u16string>{u"Leaf"};
  }
};

TEST_F(Access, MachineHiveReadOnlyByPolicy) {
  {
    ScopedEnv read_only("VEK_REGISTRY_HKLM_READONLY", "1");
    for (const auto& [what, rc] : Changes()) EXPECT_EQ(rc, ERROR_ACCESS_DENIED) << what;
    EXPECT_TRUE(StillReadable());
    DWORD disposition = 0;
    Key existing = Create(HKEY_LOCAL_MACHINE, u"Software\\IVI", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    Key user = Create(HKEY_CURRENT_USER, u"Software\\Quelmor");
    EXPECT_EQ(SetDword(user.get(), u"Fine", 1), ERROR_SUCCESS);
  }
  // With the variable's scope ended, the same process can write again, so the policy must not
  // stick once read.
  Key key;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\IVI", &key), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(key.get(), u"New", 1), ERROR_SUCCESS);
}

TEST_F(Access, MachineHiveReadOnlyByFilePermissions) {
  const std::filesystem::path hive = vek::sys::RegistryHivePath("HKLM");
  ASSERT_EQ(chmod(hive.c_str(), 0444), 0);
  // The superuser may write any file, so the check runs as an ordinary user.
  const bool as_root = geteuid() == 0;
  if (as_root) {
    constexpr uid_t kNobody = 65534;
    // The child must still write the user's hive, so everything in the state directory changes
    // owner. The iterator doesn't yield the directory itself, which is why it gets its own call
    // below.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(state_.path()))
      ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(state_.path().c_str(), kNobody, kNobody), 0);
  }
  pid_t child = ForkChild([&] {
    // The group goes first: once the superuser's id is given up, setgid would be refused.
    if (as_root && (setgid(65534) != 0 || setuid(65534) != 0)) return 90;
    // The sum keeps the kinds of failure apart: 1 to 6 for changes not refused, 10 for the user's
    // hive, 100 for reading. Two changes let through plus a failed user write give 12.
    int failures = 0;
    for (const auto& [what, rc] : Changes()) failures += rc != ERROR_ACCESS_DENIED;
    if (!StillReadable()) failures += 100;
    Key user = Create(HKEY_CURRENT_USER, u"Software\\Quelmor");
    if (SetDword(user.get(), u"Fine", 1) != ERROR_SUCCESS) failures += 10;
    return failures;
  });
  EXPECT_EQ(WaitChild(child), 0);
  chmod(hive.c_str(), 0644);
}

TEST_F(Access, HandlesAllowOnlyWhatTheyWereOpenedFor) {
  Key setup = Create(HKEY_CURRENT_USER, u"Software\\Quelmor");
  ASSERT_EQ(SetDword(setup.get(), u"V", 1), ERROR_SUCCESS);
  Create(setup.get(), u"Sub");

  struct Case {
    REGSAM sam;
    bool query, set, enumerate, create;
  };
  const Case cases[] = {
      {KEY_READ, true, false, true, false},
      {KEY_WRITE, false, true, false, true},
      {KEY_QUERY_VALUE, true, false, false, false},
      {KEY_ALL_ACCESS, true, true, true, true},
      {0x80000000u /* GENERIC_READ */, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sam);
    Key key;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Quelmor", &key, c.sam), ERROR_SUCCESS);
    // Only the access check is judged: an allowed call may fail for another reason, but a
    // forbidden one must fail with exactly ERROR_ACCESS_DENIED.
    const auto expect = [](bool allowed, LONG rc) {
      return allowed ? rc != ERROR_ACCESS_DENIED : rc == ERROR_ACCESS_DENIED;
    };
    EXPECT_TRUE(expect(c.query, Query(key.get(), u"V")));
    EXPECT_TRUE(expect(c.set, SetDword(key.get(), u"V", 2)));
    char16_t name[16];
    DWORD size = 16;
    EXPECT_TRUE(expect(c.enumerate, RegEnumKeyExW(key.get(), 0, name, &size, nullptr, nullptr,
                                                  nullptr, nullptr)));
    Key child;
    EXPECT_TRUE(expect(c.create, RegCreateKeyExW(key.get(), u"New", 0, nullptr, 0, KEY_READ,
                                                 nullptr, child.out(), nullptr)));
    // Removes what an allowed create made, so that the next case starts without New. After a
    // refused create there is nothing to delete, so the result is ignored.
    RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Quelmor\\New");
  }
}

}  // namespace
}  // namespace vek::test
