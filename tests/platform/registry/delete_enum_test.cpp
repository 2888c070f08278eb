/*
 * Pins down what deleting and enumerating registry keys and values returns, and what is left
 * afterwards. The tests set up keys under HKEY_CURRENT_USER, act on them with the Reg functions
 * and look at the remains through SubkeyNames and ValueNames. Order matters: later expectations
 * count on earlier deletions, and the size variables are in-out arguments that have to be set
 * again before a call that needs the full buffer.
 */
#include <cstring>
#include <functional>

#include "registry_fixture.h"

namespace vek::test {
namespace {

using DeleteEnum = RegistryTest;

// RegDeleteKeyW removes leaves only, so Vek6tStdApps is refused while Cobbet exists and goes once
// Cobbet is gone. The app handle is still open when its key is deleted, which must not block the
// deletion.
TEST_F(DeleteEnum, DeleteKeyRefusesKeysWithSubKeys) {
  Key app = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\Vek6tStdApps\\Cobbet");
  ASSERT_EQ(SetDword(app.get(), u"ShowValidateMsg", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Quelmor\\Vek6tStdApps"),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Quelmor\\Vek6tStdApps\\Missing"),
            ERROR_FILE_NOT_FOUND);
  // A key with values but no sub-keys goes, values and all.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"software\\quelmor\\vek6tstdapps\\cobbet"),
            ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Quelmor\\Vek6tStdApps"), ERROR_SUCCESS);
  Key gone;
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Quelmor\\Vek6tStdApps", &gone),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);  // the hive's root
}

TEST_F(DeleteEnum, DeleteTreeTakesEverythingBelow) {
  Key vendor = Create(HKEY_CURRENT_USER, u"Software\\Quelmor");
  for (const char16_t* path : {u"A\\B\\C", u"A\\D", u"E"}) {
    Key key = Create(vendor.get(), path);
    ASSERT_EQ(SetDword(key.get(), u"V", 1), ERROR_SUCCESS);
  }
  ASSERT_EQ(SetDword(vendor.get(), u"Own", 1), ERROR_SUCCESS);

  // The lower-case name still finds "A", and one call takes A, B, C and D. Only E is left.
  EXPECT_EQ(RegDeleteTreeW(vendor.get(), u"a"), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(vendor.get()), std::vector<std::u16string>{u"E"});
  EXPECT_EQ(RegDeleteTreeW(vendor.get(), u"A"), ERROR_FILE_NOT_FOUND);

  // Without a sub-key the key itself stays, emptied of values and sub-keys.
  EXPECT_EQ(RegDeleteTreeW(vendor.get(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(SubkeyNames(vendor.get()).empty());
  EXPECT_TRUE(ValueNames(vendor.get()).empty());
  // A successful write shows that the handle is still live, unlike one whose key was itself
  // deleted.
  EXPECT_EQ(SetDword(vendor.get(), u"Again", 1), ERROR_SUCCESS);
}

TEST_F(DeleteEnum, HandlesToDeletedKeysReportIt) {
  Key key = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\QuelmorVek");
  ASSERT_EQ(SetDword(key.get(), u"V", 1), ERROR_SUCCESS);
  // The deletion goes by the parent's path, not through the key handle, so the handle has to find
  // out about it at its next use.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quelmor"), ERROR_SUCCESS);
  // A new key of the same name is another key: the old handle stays dead.
  Key reborn = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\QuelmorVek");

  const std::function<LONG(HKEY)> operations[] = {
      [](HKEY k) { return Query(k, u"V"); },
      [](HKEY k) { return SetDword(k, u"V", 2); },
      [](HKEY k) { return RegDeleteValueW(k, u"V"); },
      [](HKEY k) {
        Key child;
        return RegCreateKeyExW(k, u"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.out(),
                               nullptr);
      },
      [](HKEY k) {
        Key child;
        return Open(k, u"Child", &child);
      },
      [](HKEY k) {
        char16_t name[64];
        DWORD size = 64;
        return RegEnumKeyExW(k, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
      },
      [](HKEY k) {
        char16_t name[64];
        DWORD size = 64;
        return RegEnumValueW(k, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
      },
      [](HKEY k) { return RegDeleteTreeW(k, nullptr); },
  };
  // "V" was set before the deletion and reborn has no values, so ERROR_FILE_NOT_FOUND from a read,
  // or success from a write, would mean the old handle had been resolved by name to the new key.
  for (std::size_t i = 0; i < std::size(operations); ++i)
    EXPECT_EQ(operations[i](key.get()), ERROR_KEY_DELETED) << "operation " << i;
  // Closing must still succeed; key is then cleared so that it no longer holds the closed handle.
  EXPECT_EQ(RegCloseKey(key.get()), ERROR_SUCCESS);
  *key.out() = nullptr;
}

TEST_F(DeleteEnum, UnknownHandlesAreRefused) {
  HKEY closed = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &closed, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  const HKEY invalid = reinterpret_cast<HKEY>(static_cast<std::intptr_t>(-1));
  // A closed handle is unknown and gives ERROR_INVALID_HANDLE; ERROR_KEY_DELETED is for a handle
  // still open whose key has gone.
  for (HKEY key : {closed, invalid, static_cast<HKEY>(nullptr)}) {
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(key, u"V", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Query(key, u"V"), ERROR_INVALID_HANDLE);
    Key child;
    EXPECT_EQ(Open(key, u"X", &child), ERROR_INVALID_HANDLE);
  }
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);  // predefined: nothing to close
}

TEST_F(DeleteEnum, SubKeysEnumerateSortedIgnoringCase) {
  Key parent = Create(HKEY_CURRENT_USER, u"Software\\Quelmor");
  for (const char16_t* name : {u"beta", u"Alpha", u"GAMMA", u"delta-with-a-longer-name"})
    Create(parent.get(), name);
  // Neither creation order nor plain code-unit order gives this list: the latter would be Alpha,
  // GAMMA, beta, delta-with-a-longer-name.
  EXPECT_EQ(SubkeyNames(parent.get()),
            (std::vector<std::u16string>{u"Alpha", u"beta", u"delta-with-a-longer-name", u"GAMMA"}));

  char16_t name[8];
  DWORD size = 8;
  EXPECT_EQ(RegEnumKeyExW(parent.get(), 2, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);  // left as given
  size = 5;             // "Alpha" needs 6 with its NUL
  EXPECT_EQ(RegEnumKeyExW(parent.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  // The size counts characters, with the NUL on the way in and without it on the way out: 6 goes
  // in, 5 comes back.
  size = 6;
  char16_t class_name[4] = {u'x'};
  DWORD class_size = 4;
  std::uint64_t write_time = 1;
  EXPECT_EQ(RegEnumKeyExW(parent.get(), 0, name, &size, nullptr, class_name, &class_size,
                          &write_time),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Alpha");
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(class_size, 0u);
  EXPECT_EQ(class_name[0], u'\0');
  size = 8;
  EXPECT_EQ(RegEnumKeyExW(parent.get(), 4, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  // The usual way to empty a key: always take index 0 and delete it.
  for (;;) {
    // Success overwrites size with the name's length, so it is set again on each pass. Without
    // that it would be 5 after Alpha and 4 after beta, too small for the delta name.
    size = 64;
    char16_t first[64];
    LONG rc = RegEnumKeyExW(parent.get(), 0, first, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    // Each deletion moves the next key to index 0; raising the index as well would skip keys. The
    // ASSERT also ends the loop if a deletion fails, since index 0 would then return the same key
    // for ever.
    ASSERT_EQ(RegDeleteKeyW(parent.get(), first), ERROR_SUCCESS);
  }
  EXPECT_TRUE(SubkeyNames(parent.get()).empty());
}

TEST_F(DeleteEnum, ValuesEnumerateInCreationOrderWithData) {
  Key key = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\Vek6tStdApps\\Trellan");
  ASSERT_EQ(SetBytes(key.get(), u"IoResource", REG_SZ, BytesOf(u"GPIB0::1::INSTR", false)),
            ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key.get(), u"ModelType", 33), ERROR_SUCCESS);
  ASSERT_EQ(SetBytes(key.get(), u"Vendor", REG_SZ, BytesOf(u"Quelmor", false)), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key.get(), u"modeltype", 35), ERROR_SUCCESS);  // rewrite keeps its place
  EXPECT_EQ(ValueNames(key.get()),
            (std::vector<std::u16string>{u"IoResource", u"ModelType", u"Vendor"}));

  char16_t name[32];
  DWORD name_size = 32;
  DWORD type = 0;
  BYTE data[64];
  // The string is 15 characters, 30 bytes without a NUL, so 10 is too small. Unlike RegEnumKeyExW
  // with a short name buffer, the call reports the size needed.
  DWORD data_size = 10;
  EXPECT_EQ(RegEnumValueW(key.get(), 0, name, &name_size, nullptr, &type, data, &data_size),
            ERROR_MORE_DATA);
  EXPECT_EQ(data_size, 30u);
  name_size = 32;
  EXPECT_EQ(RegEnumValueW(key.get(), 0, name, &name_size, nullptr, &type, data, &data_size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, name_size), u"IoResource");
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Bytes(data, data + data_size), BytesOf(u"GPIB0::1::INSTR", false));

  name_size = 4;  // "ModelType" does not fit
  EXPECT_EQ(RegEnumValueW(key.get(), 1, name, &name_size, nullptr, &type, nullptr, nullptr),
            ERROR_MORE_DATA);
  name_size = 32;
  data_size = sizeof data;
  EXPECT_EQ(RegEnumValueW(key.get(), 1, name, &name_size, nullptr, &type, data, &data_size),
            ERROR_SUCCESS);
  // The 35 comes from the rewrite as "modeltype", which stayed at index 1 as four little-endian
  // bytes.
  EXPECT_EQ(Bytes(data, data + data_size), (Bytes{35, 0, 0, 0}));
  name_size = 32;
  EXPECT_EQ(RegEnumValueW(key.get(), 3, name, &name_size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  EXPECT_EQ(RegDeleteValueW(key.get(), u"MODELTYPE"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key.get(), u"ModelType"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ValueNames(key.get()), (std::vector<std::u16string>{u"IoResource", u"Vendor"}));
}

}  // namespace
}  // namespace vek::test
