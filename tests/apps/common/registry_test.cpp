/*
 * Exercises the registry wrapper; where the stored form matters, a test reads the raw bytes or
 * stores them directly, so that an error made alike in writing and reading cannot cancel out. The
 * tests cover key paths, strings, numbers kept as four bytes or as text, binary data and subkeys,
 * and the defaults given for missing or unfit values. The fixture opens the same key for each of
 * its tests and clears nothing, so a name used as missing must not be written by another test.
 */
#include "appcommon/Registry.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/RegistryBytes.h"

namespace {

using vek::app::CRegistry;

// Raw bytes and type of a value under the key, read past the class.
struct RAWVALUE {
  LONG Result = 0;
  DWORD Type = 0;
  std::vector<BYTE> Data;
};

// Asks for the size first by passing no buffer, then reads into a vector of that size; a failed
// first call returns with its error and no data.
RAWVALUE ReadRaw(HKEY key, const char16_t* name) {
  RAWVALUE raw;
  DWORD size = 0;
  raw.Result = RegQueryValueExW(key, name, nullptr, &raw.Type, nullptr, &size);
  if (raw.Result != ERROR_SUCCESS) return raw;
  raw.Data.resize(size);
  raw.Result = RegQueryValueExW(key, name, nullptr, &raw.Type, raw.Data.data(), &size);
  raw.Data.resize(size);
  return raw;
}

using vek::test::Utf16Bytes;

class AppCommonRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_Registry.Open(u"Vek6tStdApps\\Test", 0, HKEY_CURRENT_USER, u"Software\\Quelmor", 0),
              ERROR_SUCCESS);
  }
  CRegistry m_Registry;
};

TEST_F(AppCommonRegistry, PathsOfOpen) {
  // The version's high word and low word form the last path part, both in hexadecimal: 0x00020010
  // gives 2 and 10, 0x0001000A gives 1 and a. Version 0 adds no part, and an empty third argument
  // adds no leading backslash.
  EXPECT_EQ(CRegistry::BuildPath(u"Apps", 0x00020010, u"Software\\Quelmor"), u"Software\\Quelmor\\Apps\\2.10");
  EXPECT_EQ(CRegistry::BuildPath(u"Apps", 0x0001000A, u""), u"Apps\\1.a");
  EXPECT_EQ(CRegistry::BuildPath(u"Apps", 0, u""), u"Apps");

  CRegistry versioned;
  ASSERT_EQ(versioned.Open(u"Apps", 0x00020010, HKEY_CURRENT_USER, u"Software\\Quelmor", 0), ERROR_SUCCESS);
  EXPECT_EQ(versioned.GetPath(), u"Software\\Quelmor\\Apps\\2.10");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quelmor\\Apps\\2.10", 0, KEY_READ, &key),
            ERROR_SUCCESS) << "Open creates the key";
  RegCloseKey(key);
}

TEST_F(AppCommonRegistry, StringsAreStoredWithoutANull) {
  ASSERT_EQ(m_Registry.WriteString(u"IoResource", u"GPIB0::1::INSTR"), ERROR_SUCCESS);
  const RAWVALUE raw = ReadRaw(m_Registry.GetKey(), u"IoResource");
  EXPECT_EQ(raw.Type, REG_SZ);
  // 15 characters of two bytes each; a stored terminator would make it 32.
  EXPECT_EQ(raw.Data.size(), 30u);
  EXPECT_EQ(raw.Data, Utf16Bytes(u"GPIB0::1::INSTR"));

  std::u16string text;
  EXPECT_EQ(m_Registry.ReadString(u"IoResource", text, u"x"), ERROR_SUCCESS);
  EXPECT_EQ(text, u"GPIB0::1::INSTR");
  ASSERT_EQ(m_Registry.WriteString(u"Empty", u""), ERROR_SUCCESS);
  EXPECT_EQ(m_Registry.ReadString(u"Empty", text, u"x"), ERROR_SUCCESS);
  EXPECT_EQ(text, u"");
}

TEST_F(AppCommonRegistry, StringsOfAnyLengthAreReadWhole) {
  for (std::size_t length : {255u, 256u, 5000u}) {
    const std::u16string value(length, u'r');
    ASSERT_EQ(m_Registry.WriteString(u"Long", value), ERROR_SUCCESS);
    std::u16string text;
    EXPECT_EQ(m_Registry.ReadString(u"Long", text, u"default"), ERROR_SUCCESS);
    EXPECT_EQ(text, value) << length;
  }
}

TEST_F(AppCommonRegistry, StringsWrittenWithANullEndThere) {
  // Sixteen bytes go in: seven characters, the embedded null among them, and the closing null. The
  // read must stop at the first null.
  const char16_t stored[] = u"abc\0def";
  ASSERT_EQ(RegSetValueExW(m_Registry.GetKey(), u"Nul", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(stored), sizeof stored),
            ERROR_SUCCESS);
  std::u16string text;
  m_Registry.ReadString(u"Nul", text, u"x");
  EXPECT_EQ(text, u"abc");
}

TEST_F(AppCommonRegistry, MissingValuesGiveTheDefault) {
  // Starts out non-empty to show that a failed read replaces the old text with the default.
  std::u16string text = u"old";
  EXPECT_NE(m_Registry.ReadString(u"None", text, u"GPIB0::1::INSTR"), ERROR_SUCCESS);
  EXPECT_EQ(text, u"GPIB0::1::INSTR");
  EXPECT_NE(m_Registry.GetLastResult(), ERROR_SUCCESS);
  DWORD number = 5;
  EXPECT_NE(m_Registry.ReadDword(u"None", number, 0xFFFFFF), ERROR_SUCCESS);
  EXPECT_EQ(number, 0xFFFFFFu);
}

TEST_F(AppCommonRegistry, Dwords) {
  ASSERT_EQ(m_Registry.WriteDword(u"ModelType", 34), ERROR_SUCCESS);
  const RAWVALUE raw = ReadRaw(m_Registry.GetKey(), u"ModelType");
  EXPECT_EQ(raw.Type, REG_DWORD);
  EXPECT_EQ(raw.Data, (std::vector<BYTE>{34, 0, 0, 0}));
  DWORD number = 0;
  EXPECT_EQ(m_Registry.ReadDword(u"ModelType", number, 1), ERROR_SUCCESS);
  EXPECT_EQ(number, 34u);

  const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(RegSetValueExW(m_Registry.GetKey(), u"Wide", 0, REG_BINARY, eight, 8), ERROR_SUCCESS);
  EXPECT_NE(m_Registry.ReadDword(u"Wide", number, 9), ERROR_SUCCESS);
  EXPECT_EQ(number, 9u) << "data longer than four bytes gives the default";
}

TEST_F(AppCommonRegistry, DoublesAreTextWithSixDecimals) {
  ASSERT_EQ(m_Registry.WriteDouble(u"MaxCurr", 200.0), ERROR_SUCCESS);
  EXPECT_EQ(ReadRaw(m_Registry.GetKey(), u"MaxCurr").Data, Utf16Bytes(u"200.000000"));
  ASSERT_EQ(m_Registry.WriteDouble(u"MinCond", 0.0001333), ERROR_SUCCESS);
  // Six decimals cut 0.0001333 to 0.000133, so small values come back with fewer digits than were
  // written.
  EXPECT_EQ(ReadRaw(m_Registry.GetKey(), u"MinCond").Data, Utf16Bytes(u"0.000133"));

  double value = -1.0;
  m_Registry.ReadDouble(u"MaxCurr", value, 1.0);
  EXPECT_DOUBLE_EQ(value, 200.0);
  m_Registry.ReadDouble(u"Missing", value, 0.0001333);
  EXPECT_DOUBLE_EQ(value, 0.000133) << "the default passes through its six-decimal text";

  // Text that exists but holds no usable number, nan included, reads as 0 and not as the default
  // 7. A leading blank and an exponent are accepted, and 2.5x is read up to the x.
  const struct {
    const char16_t* text;
    double value;
  } cases[] = {{u"abc", 0.0}, {u"", 0.0}, {u" 1.5e3", 1500.0}, {u"2.5x", 2.5}, {u"nan", 0.0}};
  for (const auto& c : cases) {
    m_Registry.WriteString(u"Text", c.text);
    m_Registry.ReadDouble(u"Text", value, 7.0);
    EXPECT_DOUBLE_EQ(value, c.value);
  }
}

TEST_F(AppCommonRegistry, BinaryReadsAndSubKeys) {
  BYTE buffer[4] = {9, 9, 9, 9};
  DWORD size = sizeof buffer;
  m_Registry.WriteDword(u"Number", 1);
  m_Registry.ReadBinary(u"Number", buffer, size, true);
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 4), (std::vector<BYTE>{0, 0, 0, 0}))
      << "a value that is not REG_BINARY is zero-filled";

  const BYTE data[3] = {1, 2, 3};
  RegSetValueExW(m_Registry.GetKey(), u"Blob", 0, REG_BINARY, data, 3);
  // The size is the room going in and the stored length coming out, so it is set again before this
  // read.
  size = sizeof buffer;
  EXPECT_EQ(m_Registry.ReadBinary(u"Blob", buffer, size, true), ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(buffer[2], 3);

  HKEY child = nullptr;
  ASSERT_EQ(RegCreateKeyExW(m_Registry.GetKey(), u"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &child, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(child);
  std::u16string name;
  // Index 0 must be Child, so no other test may create a subkey here; index 1 is past the end and
  // clears the name.
  EXPECT_EQ(m_Registry.EnumKey(0, name), ERROR_SUCCESS);
  EXPECT_EQ(name, u"Child");
  EXPECT_NE(m_Registry.EnumKey(1, name), ERROR_SUCCESS);
  EXPECT_EQ(name, u"");
}

TEST(AppCommonRegistryUnopened, ReadsGiveDefaultsAndWritesFail) {
  // Never opened: reads still hand out the default along with the error, and a write reports the
  // same invalid handle.
  CRegistry registry;
  std::u16string text;
  EXPECT_EQ(registry.ReadString(u"A", text, u"d"), ERROR_INVALID_HANDLE);
  EXPECT_EQ(text, u"d");
  double value = 0;
  registry.ReadDouble(u"A", value, 2.5);
  EXPECT_DOUBLE_EQ(value, 2.5);
  EXPECT_EQ(registry.WriteDword(u"A", 1), ERROR_INVALID_HANDLE);
}

}  // namespace
