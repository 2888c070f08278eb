/*
 * Checks how keys and values are named, stored and read back: case folding, exact bytes and types,
 * the buffer-size protocol, and the conversion between the A and W functions. Most tests write
 * through one handle or spelling and read through another, so that a match proves both reach the
 * same stored entry. The last test switches the state directory under the running process and
 * expects the hive to switch with it.
 */
#include <cstring>

#include "registry_fixture.h"

namespace vek::test {
namespace {

using KeysValues = RegistryTest;

TEST_F(KeysValues, NamesCompareIgnoringCaseAndKeepTheirSpelling) {
  DWORD disposition = 0;
  Key key = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\Vek6tStdApps\\Trellan", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  // Only the case differs, so this opens the existing key; both handles then work on one set of
  // values.
  Key again = Create(HKEY_CURRENT_USER, u"SOFTWARE\\QUELMOR\\vek6tstdapps\\TRELLAN", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

  ASSERT_EQ(SetDword(key.get(), u"ModelType", 33), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(again.get(), u"MODELTYPE", 35), ERROR_SUCCESS);  // the same value
  EXPECT_EQ(Read(key.get(), u"modeltype")->bytes, (Bytes{35, 0, 0, 0}));
  EXPECT_EQ(ValueNames(key.get()), std::vector<std::u16string>{u"ModelType"});

  Key software;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"software\\quelmor", &software), ERROR_SUCCESS);
  // The upper-case path added no second Vek6tStdApps, and the spelling of the first creation
  // stays.
  EXPECT_EQ(SubkeyNames(software.get()), std::vector<std::u16string>{u"Vek6tStdApps"});
}

TEST_F(KeysValues, FoldingCoversMoreThanAscii) {
  struct Case {
    const char16_t* written;
    const char16_t* asked;
  };
  const Case cases[] = {
      {u"Geräte", u"GERÄTE"},       // Latin-1
      {u"Łódź", u"łÓDŹ"},           // Latin Extended-A
      {u"Σύστημα", u"σύστημα"},     // Greek
      {u"Прибор", u"ПРИБОР"},       // Cyrillic
  };
  Key root = Create(HKEY_CURRENT_USER, u"Software\\Fold");
  for (const Case& c : cases) {
    Key written = Create(root.get(), c.written);
    Key asked;
    EXPECT_EQ(Open(root.get(), c.asked, &asked), ERROR_SUCCESS);
    // The same spelling also serves as a value name on root, so key lookup and value lookup are
    // both put to the folding test.
    ASSERT_EQ(SetDword(root.get(), c.written, 1), ERROR_SUCCESS);
    EXPECT_TRUE(Read(root.get(), c.asked).has_value());
  }
  // Different letters stay different keys.
  Key other;
  // Folding changes case only and keeps accents: "Gerate" must not find "Geräte".
  EXPECT_EQ(Open(root.get(), u"Gerate", &other), ERROR_FILE_NOT_FOUND);
}

TEST_F(KeysValues, ValuesKeepTypeAndExactBytes) {
  struct Case {
    const char16_t* name;
    DWORD type;
    Bytes bytes;
  };
  // Data has to come back untouched even where it does not fit its type, such as a two-byte
  // REG_DWORD. The Multi string is given its length of 5, because built from the pointer alone it
  // would end at the first NUL, after "a".
  const Case cases[] = {
      {u"IoResource", REG_SZ, BytesOf(u"GPIB0::1::INSTR", false)},     // 30 bytes, no NUL
      {u"WithNul", REG_SZ, BytesOf(u"GPIB0::1::INSTR", true)},         // 32 bytes
      {u"Empty", REG_SZ, {}},
      {u"Multi", REG_MULTI_SZ, BytesOf(std::u16string(u"a\0b\0\0", 5), false)},
      {u"OddBinary", REG_BINARY, {1, 0, 255}},
      {u"ShortDword", REG_DWORD, {7, 0}},  // kept as given, not widened
      {u"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"Custom", 0x1234, {9}},
  };
  Key key = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\QuelmorVek");
  // All values are written before the first is read, so a write that disturbed another value would
  // show.
  for (const Case& c : cases) ASSERT_EQ(SetBytes(key.get(), c.name, c.type, c.bytes), ERROR_SUCCESS);
  for (const Case& c : cases) {
    auto value = Read(key.get(), c.name);
    ASSERT_TRUE(value.has_value()) << static_cast<int>(c.type);
    EXPECT_EQ(*value, (Value{c.type, c.bytes}));
  }
  EXPECT_EQ(Read(key.get(), u"IoResource")->bytes.size(), 30u);
}

TEST_F(KeysValues, QueryFollowsTheBufferRules) {
  Key key = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\QuelmorVek");
  const Bytes scpi = BytesOf(u"LEGACY", false);
  ASSERT_EQ(SetBytes(key.get(), u"GPIB0::1::INSTR", REG_SZ, scpi), ERROR_SUCCESS);

  DWORD type = 0;
  DWORD size = 0;
  // Null data with a size pointer asks for the size: "LEGACY" is 6 characters, 12 bytes without a
  // NUL.
  EXPECT_EQ(RegQueryValueExW(key.get(), u"GPIB0::1::INSTR", nullptr, &type, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(RegQueryValueExW(key.get(), u"GPIB0::1::INSTR", nullptr, &type, nullptr, nullptr),
            ERROR_SUCCESS);

  BYTE buffer[16];
  // The fill pattern exposes a write beyond the value's 12 bytes. The first try offers 11, one too
  // few, and gets the needed 12 back in size.
  std::memset(buffer, 0xEE, sizeof buffer);
  size = 11;
  EXPECT_EQ(RegQueryValueExW(key.get(), u"GPIB0::1::INSTR", nullptr, &type, buffer, &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u);
  size = 12;
  EXPECT_EQ(RegQueryValueExW(key.get(), u"GPIB0::1::INSTR", nullptr, &type, buffer, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(Bytes(buffer, buffer + 12), scpi);
  EXPECT_EQ(buffer[12], 0xEE);  // nothing written past the value

  // A buffer without a size is refused, as the call could not tell how much fits.
  EXPECT_EQ(RegQueryValueExW(key.get(), u"GPIB0::1::INSTR", nullptr, &type, buffer, nullptr),
            ERROR_INVALID_PARAMETER);
  // The reserved argument has to be null; a pointer to zero is refused too.
  DWORD reserved = 0;
  EXPECT_EQ(RegQueryValueExW(key.get(), u"GPIB0::1::INSTR", &reserved, &type, nullptr, &size),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key.get(), u"GPIB0::2::INSTR", nullptr, &type, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(KeysValues, NullAndEmptyNameBothMeanTheDefaultValue) {
  Key key = Create(HKEY_CURRENT_USER, u"Software\\Classes\\QuelmorVek.QuelmorVek");
  ASSERT_EQ(SetBytes(key.get(), nullptr, REG_SZ, BytesOf(u"QuelmorVek", true)), ERROR_SUCCESS);
  EXPECT_EQ(Read(key.get(), u"")->bytes, BytesOf(u"QuelmorVek", true));
  ASSERT_EQ(SetBytes(key.get(), u"", REG_SZ, BytesOf(u"Other", true)), ERROR_SUCCESS);
  EXPECT_EQ(Read(key.get(), nullptr)->bytes, BytesOf(u"Other", true));
  // There is one nameless entry, so the write with an empty name replaced the one made with null.
  EXPECT_EQ(ValueNames(key.get()), std::vector<std::u16string>{u""});
  EXPECT_EQ(RegDeleteValueW(key.get(), nullptr), ERROR_SUCCESS);
  EXPECT_FALSE(Read(key.get(), u"").has_value());
}

TEST_F(KeysValues, AnsiFunctionsConvertStringData) {
  struct Case {
    const char* name;
    DWORD type;
    std::string written;   // UTF-8 bytes handed to the A function
    Bytes stored;          // UTF-16 bytes the W function sees
  };
  // Sizes can differ between the two sides: "5 µA" is 5 bytes in UTF-8 but 4 units, 8 bytes, in
  // UTF-16, while the surrogate pair takes 4 bytes in both. The explicit lengths of 5 keep the
  // NULs inside the strings.
  const Case cases[] = {
      {"IoResource", REG_SZ, "GPIB0::1::INSTR", BytesOf(u"GPIB0::1::INSTR", false)},
      {"WithNul", REG_SZ, std::string("SCPI\0", 5), BytesOf(u"SCPI", true)},
      {"Unit", REG_EXPAND_SZ, "5 µA", BytesOf(u"5 µA", false)},
      {"List", REG_MULTI_SZ, std::string("a\0b\0\0", 5), BytesOf(std::u16string(u"a\0b\0\0", 5), false)},
      {"Plug", REG_SZ, "\xF0\x9F\x94\x8C", BytesOf(u"\U0001F50C", false)},  // surrogate pair
      {"Raw", REG_BINARY, "\xC3\xA4", Bytes{0xC3, 0xA4}},  // not text: untouched
  };
  Key key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Quelmor\\Geräte", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, key.out(), nullptr),
            ERROR_SUCCESS);
  Key wide;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"software\\quelmor\\GERÄTE", &wide), ERROR_SUCCESS);
  for (const Case& c : cases) {
    ASSERT_EQ(RegSetValueExA(key.get(), c.name, 0, c.type,
                             reinterpret_cast<const BYTE*>(c.written.data()),
                             static_cast<DWORD>(c.written.size())),
              ERROR_SUCCESS);
  }
  for (const Case& c : cases) {
    // Widening char by char works only because the names in the table are ASCII.
    const std::u16string wide_name(c.name, c.name + std::strlen(c.name));
    EXPECT_EQ(Read(wide.get(), wide_name.c_str())->bytes, c.stored) << c.name;

    DWORD type = 0;
    DWORD size = 0;
    // The size is that of the converted UTF-8 data, not of the stored bytes: 15 for
    // "GPIB0::1::INSTR", which is stored as 30.
    ASSERT_EQ(RegQueryValueExA(key.get(), c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, c.written.size()) << c.name;
    std::string back(size, '\0');
    // One byte short, to get ERROR_MORE_DATA and the full size back; the test for zero keeps the
    // subtraction from wrapping.
    DWORD short_size = size ? size - 1 : 0;
    if (size) {
      EXPECT_EQ(RegQueryValueExA(key.get(), c.name, nullptr, &type,
                                 reinterpret_cast<BYTE*>(back.data()), &short_size),
                ERROR_MORE_DATA);
      EXPECT_EQ(short_size, size);
    }
    ASSERT_EQ(RegQueryValueExA(key.get(), c.name, nullptr, &type,
                               reinterpret_cast<BYTE*>(back.data()), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(back, c.written) << c.name;
  }

  // Bytes that are no UTF-8 become U+FFFD instead of failing or vanishing.
  ASSERT_EQ(RegSetValueExA(key.get(), "Bad", 0, REG_SZ, reinterpret_cast<const BYTE*>("a\xFF"), 2),
            ERROR_SUCCESS);
  // The valid "a" is kept and only the byte 0xFF is replaced, so two bytes become two UTF-16
  // units.
  EXPECT_EQ(Read(wide.get(), u"Bad")->bytes, BytesOf(u"a\uFFFD", false));
}

TEST_F(KeysValues, SubKeysOpenRelativeToAHandle) {
  Key vendor = Create(HKEY_CURRENT_USER, u"Software\\Quelmor");
  Key app = Create(vendor.get(), u"Your App Name\\1.0\\");  // trailing backslash is fine
  ASSERT_EQ(SetDword(app.get(), u"Rate", 5), ERROR_SUCCESS);

  Key opened;
  ASSERT_EQ(Open(vendor.get(), u"your app name\\1.0", &opened), ERROR_SUCCESS);
  EXPECT_TRUE(Read(opened.get(), u"Rate").has_value());
  Key same;  // no sub-key: another handle to the same key
  ASSERT_EQ(Open(opened.get(), nullptr, &same), ERROR_SUCCESS);
  EXPECT_TRUE(Read(same.get(), u"Rate").has_value());

  Key missing;
  EXPECT_EQ(Open(vendor.get(), u"Your App Name\\2.0", &missing), ERROR_FILE_NOT_FOUND);
  // A failed open leaves the Key empty.
  EXPECT_FALSE(missing);
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"\\Software", &missing), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, nullptr),
            ERROR_INVALID_PARAMETER);
  // A key name may have at most 255 characters; this is one more.
  const std::u16string too_long(256, u'k');
  EXPECT_EQ(RegCreateKeyExW(vendor.get(), too_long.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            missing.out(), nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST_F(KeysValues, HivesFollowTheStateDirectory) {
  {
    Key key = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\QuelmorVek");
    ASSERT_EQ(SetDword(key.get(), u"Marker", 1), ERROR_SUCCESS);
  }
  Key elsewhere;
  {
    // While other is in scope, HKEY_CURRENT_USER leads to a different state directory, so the key
    // made before is not found and the same path can be created anew.
    ScopedStateDir other;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Quelmor\\QuelmorVek", &elsewhere),
              ERROR_FILE_NOT_FOUND);
    Key key = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\QuelmorVek");
    ASSERT_EQ(SetDword(key.get(), u"Other", 2), ERROR_SUCCESS);
  }
  Key key;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Quelmor\\QuelmorVek", &key), ERROR_SUCCESS);
  // Back in the first directory, Marker is there and Other is not: the write made in between went
  // to the other hive.
  EXPECT_EQ(ValueNames(key.get()), std::vector<std::u16string>{u"Marker"});
}

}  // namespace
}  // namespace vek::test
