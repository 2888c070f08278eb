/*
 * Checks HKEY_CLASSES_ROOT as a merged view of the Software\\Classes keys in the machine's and the
 * user's hive. The fixture fills both hives directly; the tests then read, write, create or delete
 * through the merged root and look into each hive to see where the effect landed. For reads and
 * names the user's side wins, writes follow the hive that holds the key, and new keys go to the
 * machine unless it is read-only. Deletes must clear both hives or change nothing.
 */
#include "registry_fixture.h"

namespace vek::test {
namespace {

// HKLM\Software\Classes and HKCU\Software\Classes with keys in one hive or
// both, so that the merged view shows each rule.
class ClassesRoot : public RegistryTest {
 protected:
  // A is in both hives, B only in the machine's and C only in the user's. The shared names differ
  // in case on purpose (A and a, x and X, Shared and SHARED), so the spelling that comes back
  // tells which hive supplied it.
  void SetUp() override {
    Key machine_a = Create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\A");
    Key user_a = Create(HKEY_CURRENT_USER, u"SOFTWARE\\CLASSES\\a");
    ASSERT_EQ(SetBytes(machine_a.get(), u"x", REG_SZ, BytesOf(u"machine", true)), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(machine_a.get(), u"m", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(user_a.get(), u"X", REG_SZ, BytesOf(u"user", true)), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(user_a.get(), u"u", 1), ERROR_SUCCESS);
    Create(machine_a.get(), u"Sub1");
    Create(machine_a.get(), u"Shared");
    Create(user_a.get(), u"Sub2");
    Create(user_a.get(), u"SHARED");
    Create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\B");
    Create(HKEY_CURRENT_USER, u"Software\\Classes\\C");
  }

  // Any failure to open counts as absent, not just a missing key.
  static bool Exists(HKEY root, const char16_t* path) {
    Key key;
    return Open(root, path, &key) == ERROR_SUCCESS;
  }
};

TEST_F(ClassesRoot, ReadsTakeTheUsersValueFirst) {
  Key a;
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"A", &a, KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(Read(a.get(), u"x")->bytes, BytesOf(u"user", true));
  // A DWORD is stored with its low byte first, so 1 reads back as 1, 0, 0, 0.
  EXPECT_EQ(Read(a.get(), u"m")->bytes, (Bytes{1, 0, 0, 0}));  // only the machine has it
  EXPECT_EQ(Read(a.get(), u"u")->bytes, (Bytes{1, 0, 0, 0}));
  for (const char16_t* path : {u"B", u"c", u"A\\Sub1", u"a\\sub2", u"A\\Shared"})
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, path));
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, u"D"));
}

TEST_F(ClassesRoot, EnumerationsMergeWithoutDuplicates) {
  // Sub-keys of both hives come in one order that ignores case: a sorts before B although its code
  // is higher. The key in both hives appears once, with the user's spelling.
  EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT), (std::vector<std::u16string>{u"a", u"B", u"C"}));
  Key a;
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"A", &a, KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(a.get()), (std::vector<std::u16string>{u"SHARED", u"Sub1", u"Sub2"}));
  // Values aren't sorted like sub-keys: the user's come first, as they were set, then those only
  // the machine has. The machine's x is left out because the user's X hides it.
  EXPECT_EQ(ValueNames(a.get()), (std::vector<std::u16string>{u"X", u"u", u"m"}));
}

TEST_F(ClassesRoot, WritesGoWhereTheKeyLives) {
  // One write through each kind of key: A in both hives, B the machine's, C the user's. The reads
  // below expect w in the user's A and C and in the machine's B.
  for (const char16_t* path : {u"A", u"B", u"C"}) {
    Key key;
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, path, &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.get(), u"w", 1), ERROR_SUCCESS);
  }
  Key user_a, machine_b, user_c, machine_a;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Classes\\A", &user_a), ERROR_SUCCESS);
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\Classes\\A", &machine_a), ERROR_SUCCESS);
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\Classes\\B", &machine_b), ERROR_SUCCESS);
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Classes\\C", &user_c), ERROR_SUCCESS);
  EXPECT_TRUE(Read(user_a.get(), u"w").has_value());
  // The write to A must land in one hive, not be copied to both.
  EXPECT_FALSE(Read(machine_a.get(), u"w").has_value());
  EXPECT_TRUE(Read(machine_b.get(), u"w").has_value());
  EXPECT_TRUE(Read(user_c.get(), u"w").has_value());
}

TEST_F(ClassesRoot, AnOpenHandleSeesTheUsersKeyMadeLater) {
  Key b;
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"B", &b), ERROR_SUCCESS);  // the machine's only
  Key user_b = Create(HKEY_CURRENT_USER, u"Software\\Classes\\B");
  ASSERT_EQ(SetDword(user_b.get(), u"late", 1), ERROR_SUCCESS);
  // The handle was opened before the user's B existed, so the merge has to be worked out at each
  // call and not fixed at opening.
  EXPECT_TRUE(Read(b.get(), u"late").has_value());
  EXPECT_EQ(ValueNames(b.get()), std::vector<std::u16string>{u"late"});
  ASSERT_EQ(SetDword(b.get(), u"w", 1), ERROR_SUCCESS);  // the user's key takes it now
  EXPECT_TRUE(Read(user_b.get(), u"w").has_value());
}

TEST_F(ClassesRoot, NewKeysGoToTheMachineWhenItIsWritable) {
  DWORD disposition = 0;
  Key server = Create(HKEY_CLASSES_ROOT, u"CLSID\\{0737AED8-3B1D-40B6-851D-B250168C2E11}\\InprocServer32",
                      &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  ASSERT_EQ(SetBytes(server.get(), nullptr, REG_SZ, BytesOf(u"/opt/lib/quelmorvek.so", true)),
            ERROR_SUCCESS);
  Key machine;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE,
                 u"Software\\Classes\\CLSID\\{0737AED8-3B1D-40B6-851D-B250168C2E11}\\InprocServer32",
                 &machine),
            ERROR_SUCCESS);
  EXPECT_TRUE(Read(machine.get(), nullptr).has_value());
  // Not even the upper key CLSID may appear in the user's hive, since the whole missing path was
  // made in the machine's.
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID"));

  ScopedEnv read_only("VEK_REGISTRY_HKLM_READONLY", "1");
  // An existing machine key still opens, but does not take changes.
  Key b = Create(HKEY_CLASSES_ROOT, u"B", &disposition);
  // The variable still holds REG_CREATED_NEW_KEY from the first Create, so a call that left it
  // untouched would fail here.
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(SetDword(b.get(), u"v", 1), ERROR_ACCESS_DENIED);

  // New keys now go to the user's hive, with the keys above them.
  Key user_key = Create(HKEY_CLASSES_ROOT, u"B\\PerUser", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  // B was the machine's alone until now; the user's hive gains its own B as the parent of PerUser.
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\Classes\\B\\PerUser"));
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\B\\PerUser"));
  EXPECT_EQ(SetDword(user_key.get(), u"v", 1), ERROR_SUCCESS);
  // B now exists for the user as well, so a newly opened B writes there.
  Key user_b = Create(HKEY_CLASSES_ROOT, u"B");
  EXPECT_EQ(SetDword(user_b.get(), u"v", 1), ERROR_SUCCESS);
}

TEST_F(ClassesRoot, DeletesRemoveTheKeyFromBothHives) {
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"A"), ERROR_ACCESS_DENIED);  // has sub-keys
  {
    ScopedEnv read_only("VEK_REGISTRY_HKLM_READONLY", "1");
    // The machine's half of A can't be deleted, so the user's half must stay too, although that
    // hive is writable.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"A"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\Classes\\A\\Sub2"));  // nothing half-done
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"C"), ERROR_SUCCESS);        // user's only
  }
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"A"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, u"A"));
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\Classes\\A"));
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\A"));
  // C went in the read-only block and A just now, which leaves B.
  EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT), std::vector<std::u16string>{u"B"});

  Key b;
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"B", &b), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(b.get(), u"v", 1), ERROR_SUCCESS);
  // Value names match without regard to case, so V removes v. The second call finds nothing, which
  // shows that one delete was enough.
  EXPECT_EQ(RegDeleteValueW(b.get(), u"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(b.get(), u"V"), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace vek::test
