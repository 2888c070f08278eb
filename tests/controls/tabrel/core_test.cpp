// The window-free parts of the registry-settings control: where its key may
// lie, how doubles are stored, and the persisted property layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/comptr.h"
#include "key_path.h"
#include "property_stream.h"
#include "property_stream_io.h"
#include "registry_settings.h"

namespace {

using vek::com::ComPtr;
using vek::test::LoadBytes;
using vek::test::Saved;
using namespace vek::tabrel;

struct PathCase {
  std::u16string vendor;
  std::u16string app_name;
  std::u16string expected;  // empty: refused
};

// The vendor must be one single key name, while the application name may hold several, split by
// backslashes. Empty names, a bare ".." and control characters are refused in both; dots inside a
// longer name, as in "a..b", are plain text.
TEST(TabrelKeyPath, BuildsOnlyPathsThatStayUnderTheVendor) {
  const PathCase cases[] = {
      {u"Quelmor", u"Your App Name\\1.0", u"SOFTWARE\\Quelmor\\Your App Name\\1.0"},
      {u"Quelmor", u"Cobbet", u"SOFTWARE\\Quelmor\\Cobbet"},
      {u"Q.", u"a..b\\.c", u"SOFTWARE\\Q.\\a..b\\.c"},
      {u"", u"App", u""},
      {u"..", u"App", u""},
      {u".", u"App", u""},
      {u"Quelmor\\Sub", u"App", u""},
      {u"..\\..\\Evil", u"App", u""},
      {u"Quel\nmor", u"App", u""},
      {u"Quelmor", u"", u""},
      {u"Quelmor", u"..\\..\\Evil", u""},
      {u"Quelmor", u"App\\..", u""},
      {u"Quelmor", u"App\\\\1.0", u""},
      {u"Quelmor", u"\\App", u""},
      {u"Quelmor", u"App\\", u""},
      {u"Quelmor", std::u16string(u"App\0x", 5), u""},
      {u"Quelmor", u"App\x7F", u""},
      {u"Quelmor", u"App\t1", u""},
      // The class registrations are no vendor's settings.
      {u"Classes", u"CLSID\\{3EBE17CF-B9CB-11D1-B3CA-0080ADB715F2}\\InprocServer32", u""},
      {u"cLASSES", u"App", u""},
      {u"Classes2", u"App", u"SOFTWARE\\Classes2\\App"},
      {u"Quelmor", u"Classes", u"SOFTWARE\\Quelmor\\Classes"},
  };
  for (const auto& c : cases) {
    const auto result = BuildKeyPath(c.vendor, c.app_name);
    SCOPED_TRACE(vek::com::Utf16ToUtf8(c.vendor) + " / " + vek::com::Utf16ToUtf8(c.app_name));
    EXPECT_EQ(result.path, c.expected);
    // Path and reason exclude each other: a built path comes with an empty reason, and a refusal
    // has to say why.
    EXPECT_EQ(result.refused.empty(), !c.expected.empty()) << result.refused;
  }
}

// A persisted branch may be out of range, as the 7 in the round-trip test below shows, so numbers
// other than 0 and 1 must give a null root and not some default.
TEST(TabrelKeyPath, BranchIndexesOnlyTheTwoRoots) {
  const std::pair<LONG, HKEY> cases[] = {{0, HKEY_LOCAL_MACHINE}, {1, HKEY_CURRENT_USER}, {-1, nullptr},
                                         {2, nullptr},           {7, nullptr},          {0x7FFFFFFF, nullptr}};
  for (const auto& [branch, root] : cases) EXPECT_EQ(RootOfBranch(branch), root) << branch;
}

TEST(TabrelStoredDouble, KeepsSixDecimalsWhereTheyAreExactAndReadsBackEveryValue) {
  // Six decimals are kept only while they read back as the same double. 1e-7 would shrink to
  // 0.000000 and a third would lose digits, so these two take another form.
  const std::pair<double, std::string> texts[] = {
      {2.5, "2.500000"}, {0.1, "0.100000"}, {-3.0, "-3.000000"}, {1e-7, "1e-07"}, {1.0 / 3.0, "0.3333333333333333"}};
  for (const auto& [value, text] : texts) EXPECT_EQ(FormatStoredDouble(value), text);
  const double values[] = {0.0, -0.0, 2.5, 1e-7, 1.0 / 3.0, 123456.7890123, -1e300, 5e-324,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()};
  for (double v : values) {
    const double back = ParseStoredDouble(FormatStoredDouble(v));
    EXPECT_EQ(back, v) << FormatStoredDouble(v);
    // Zero and minus zero compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(back), std::signbit(v));
  }
  // NaN is unequal to itself and can't go through the comparison in the loop.
  EXPECT_TRUE(std::isnan(ParseStoredDouble(FormatStoredDouble(std::nan("")))));
}

// Parsing takes the leading number and drops the rest, with 0 when there is none. The comma in
// "1,5" ends the number even where a locale uses it as the decimal sign.
TEST(TabrelStoredDouble, ReadsLikeTheCLibraryInAnyLocale) {
  const std::pair<std::string, double> cases[] = {
      {"2.500000", 2.5}, {"1,5", 1.0}, {"  3.25xyz", 3.25}, {"+4", 4.0}, {"-2.5", -2.5},
      {"abc", 0.0},      {"", 0.0},    {"1e3", 1000.0},     {".5", 0.5}, {"+-1", 0.0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseStoredDouble(text), value) << text;
}

// Low byte first, then a two-byte NUL that counts towards the stored length: the 7 letters of
// "Quelmor" make 14 + 2 = 16 bytes.
std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Written out by hand, so that a change in the saving code can't move the expected bytes along
// with it. The vendor's type sits at offset 18, its byte length at 20 and its text at 24; the
// whole stream is 82 bytes long. The damage cases below patch by these offsets.
std::vector<BYTE> DefaultStream() {
  std::vector<BYTE> expected = {0x00, 0x07, 0x00, 0x00,  // version
                                0x4F, 0x03, 0x00, 0x00,  // cx 847
                                0x4F, 0x03, 0x00, 0x00,  // cy 847
                                0x03, 0x00, 0x00, 0x00, 0x00, 0x00,  // VT_I4, branch 0
                                0x08, 0x00, 0x10, 0x00, 0x00, 0x00};  // VT_BSTR, 16 bytes
  const auto vendor = Utf16Bytes(u"Quelmor");
  expected.insert(expected.end(), vendor.begin(), vendor.end());
  const std::vector<BYTE> app_head = {0x08, 0x00, 0x24, 0x00, 0x00, 0x00};  // VT_BSTR, 36 bytes
  expected.insert(expected.end(), app_head.begin(), app_head.end());
  const auto app = Utf16Bytes(u"Your App Name\\1.0");
  expected.insert(expected.end(), app.begin(), app.end());
  return expected;
}

TEST(TabrelPropertyStream, DefaultsSaveByteForByte) {
  const auto expected = DefaultStream();
  EXPECT_EQ(Saved(PersistedProperties{}), expected);
  EXPECT_EQ(SavedSize(PersistedProperties{}), expected.size());
}

TEST(TabrelPropertyStream, RoundTripsValuesAndNullStrings) {
  PersistedProperties p;
  p.cx = 1234;
  p.cy = 99;
  p.branch = 7;
  p.vendor.reset();
  p.app_name = u"Ünïcode\\2.0";
  const auto bytes = Saved(p);
  EXPECT_EQ(bytes.size(), SavedSize(p));
  PersistedProperties back;
  ASSERT_EQ(LoadBytes(bytes, &back), S_OK);
  EXPECT_EQ(back.cx, 1234u);
  EXPECT_EQ(back.cy, 99u);
  EXPECT_EQ(back.branch, 7);
  EXPECT_FALSE(back.vendor.has_value());
  EXPECT_EQ(back.app_name, p.app_name);
}

// A damaged stream loads nothing: the properties keep what they held.
TEST(TabrelPropertyStream, DamagedStreamsLoadNothing) {
  const auto good = DefaultStream();
  // Patches overwrite a copy in place and don't lengthen it, so offset plus patch size must stay
  // within the stream.
  auto with = [&good](std::size_t offset, std::vector<BYTE> patch) {
    auto bytes = good;
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
  };
  // 0x0701 is one above the saved version 0x0700. An odd length of 15 can't hold whole UTF-16
  // units, and 0x7FFFFFFF runs far past the end. The last patch hits offset 38, the first byte of
  // the vendor's terminator.
  std::vector<std::pair<std::string, std::vector<BYTE>>> cases = {
      {"newer version", with(0, {0x01, 0x07})},
      {"branch not VT_I4", with(12, {0x02})},
      {"vendor not VT_BSTR", with(18, {0x03})},
      {"odd vendor length", with(20, {0x0F})},
      {"vendor length past the end", with(20, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"vendor length beyond any name", with(20, {0x00, 0x00, 0x10, 0x00})},
      {"vendor without its NUL", with(20 + 4 + 14, {'r', 0})},
  };
  // Cuts fall inside fields as well as between them; the full 82 bytes are left out because they
  // load.
  for (std::size_t n = 0; n < good.size(); ++n)
    cases.push_back({"cut at " + std::to_string(n), std::vector<BYTE>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))});
  for (const auto& [name, bytes] : cases) {
    PersistedProperties p;
    // Branch and vendor differ from the stream's 0 and "Quelmor", so a load that stored fields
    // before finding the damage would show.
    p.branch = 1;
    p.vendor = u"Kept";
    EXPECT_TRUE(FAILED(LoadBytes(bytes, &p))) << name;
    EXPECT_EQ(p.branch, 1) << name;
    EXPECT_EQ(p.vendor, std::u16string(u"Kept")) << name;
    EXPECT_EQ(p.app_name, std::u16string(kDefaultAppName)) << name;
  }
  // An older version loads.
  PersistedProperties p;
  EXPECT_EQ(LoadBytes(with(0, {0x00, 0x06}), &p), S_OK);
}

}  // namespace
