// The registry-settings control as a host meets it: created by ProgID,
// reading and writing settings under either hive, its notifications, its
// persisted stream, its property page and its registration.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <cstring>
#include <memory>
#include <vector>

#include "com/errorinfo.h"
#include "com/server.h"
#include "com/variant.h"
#include "control_host.h"
#include "modal_box.h"
#include "tabrel/tabrel.h"

// Exercises the control through its COM interfaces and checks stored data a second time with
// direct registry reads, so a mistake shared by the control's reader and writer still shows.
// TabrelTest supplies a fresh control for each test; Use only sets the three properties, and
// RegCreate or RegOpen then acts on them. These calls return S_OK even when no key could be
// opened, so the tests ask KeyStatus for the outcome and look for fallback values in reads. The
// recording sink and site collect callbacks in order, to be compared with the expected sequence.
VEK_DEFINE_COM_MODULE()

namespace {

using namespace vek::test;
using vek::com::Bstr;
using vek::com::ComPtr;
using vek::com::Variant;

// Records the property ids a control reports changed.
class RecordingSink final : public vek::com::ComObject<RecordingSink, IPropertyNotifySink> {
 public:
  // Keeps order and repeats, so a test can compare the whole sequence and notice an extra or
  // missing report.
  HRESULT OnChanged(DISPID dispid) override {
    changed.push_back(dispid);
    return S_OK;
  }
  // S_OK grants the request; S_FALSE would forbid the control to change the property.
  HRESULT OnRequestEdit(DISPID) override { return S_OK; }
  std::vector<DISPID> changed;
};

// A recording sink advised on an object's property-change connection point.
struct NotifyConnection {
  // Kept with the cookie, because Unadvise has to go to the same connection point that issued it.
  ComPtr<IConnectionPoint> point;
  ComPtr<RecordingSink> sink;
  DWORD cookie = 0;

  // Only changes made after this call are recorded. The assertions merely leave this function, so
  // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
  template <class T>
  void Advise(const ComPtr<T>& object) {
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(object.As(&container), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IPropertyNotifySink::kIid, point.ReleaseAndGetAddressOf()), S_OK);
    sink = vek::com::MakeObject<RecordingSink>();
    ASSERT_EQ(point->Advise(static_cast<IPropertyNotifySink*>(sink.Get()), &cookie), S_OK);
  }
};

// Stands in for the host's frame and records each status flag set the page reports.
class RecordingSite final : public vek::com::ComObject<RecordingSite, IPropertyPageSite> {
 public:
  HRESULT OnStatusChange(DWORD flags) override {
    statuses.push_back(flags);
    return S_OK;
  }
  std::vector<DWORD> statuses;
};

class TabrelTest : public ControlTest<ITabrelCtrl> {
 protected:
  TabrelTest() : ControlTest("Tabrel.so", kTabrelProgId) {}

  // Starts from -999, a value no test expects, so a getter that succeeds without writing its
  // result is noticed. Dbl does the same.
  LONG Long(const char16_t* name, const Variant& fallback) {
    LONG v = -999;
    EXPECT_EQ(ctrl->get_LongData(Bstr(name), fallback, &v), S_OK);
    return v;
  }
  double Dbl(const char16_t* name, const Variant& fallback) {
    double v = -999;
    EXPECT_EQ(ctrl->get_DblData(Bstr(name), fallback, &v), S_OK);
    return v;
  }
  std::u16string Str(const char16_t* name, const Variant& fallback) {
    Bstr v;
    EXPECT_EQ(ctrl->get_StrData(Bstr(name), fallback, v.GetAddressOf()), S_OK);
    return v.Str();
  }
  // Sets Branch, Vendor and AppName in that order, which gives the notification sequence 1, 2, 3.
  // It opens no key itself. The cast lets a test pass a number outside the enumeration, such as 7.
  void Use(LONG branch, const char16_t* vendor, const char16_t* app_name) {
    ASSERT_EQ(ctrl->put_Branch(static_cast<tagREGBRANCH>(branch)), S_OK);
    ASSERT_EQ(ctrl->put_Vendor(Bstr(vendor)), S_OK);
    ASSERT_EQ(ctrl->put_AppName(Bstr(app_name)), S_OK);
  }
  // Two results are kept apart here: the return value of GetKeyStatus says whether the query
  // worked, while code tells how the last attempt to open a key went. S_FALSE means none was made
  // yet. Starting at E_FAIL keeps an unwritten code from passing as success.
  HRESULT KeyStatus(std::string* reason = nullptr) {
    ComPtr<ITabrelStatus> status;
    EXPECT_EQ(ctrl.As(&status), S_OK);
    HRESULT code = E_FAIL;
    Bstr text;
    EXPECT_EQ(status->GetKeyStatus(&code, text.GetAddressOf()), S_OK);
    if (reason) *reason = text.Utf8();
    return code;
  }
  // Asserts every read falls back to its default.
  void ExpectDefaults(const char* situation) {
    SCOPED_TRACE(situation);
    // "Value" may be stored in a key that is currently closed, "Missing" is never written, and the
    // empty name stands for the key's default value.
    for (const char16_t* name : {u"Value", u"Missing", u""}) {
      // The fallbacks mostly differ in type from the read, so they must be converted: text "12"
      // becomes 12 and the integer 5 becomes "5".
      EXPECT_EQ(Long(name, Variant::String(u"12")), 12);
      EXPECT_EQ(Str(name, Variant::Long(5)), u"5");
      EXPECT_EQ(Dbl(name, Variant::Double(1.5)), 1.5);
      // With a decimal-comma locale in force, a locale-aware conversion could stop at the point
      // and give 2 instead of 2.25.
      EXPECT_EQ(Dbl(name, Variant::String(u"2.25")), 2.25);
    }
  }
};

TEST_F(TabrelTest, NewControlHasTheDefaultsAndCreatesTheirKey) {
  // Starts as the opposite of the expected hive, so a getter that writes nothing fails the check
  // below.
  tagREGBRANCH branch = REGBRANCH_HKCU;
  Bstr vendor, app_name;
  ASSERT_EQ(ctrl->get_Branch(&branch), S_OK);
  ASSERT_EQ(ctrl->get_Vendor(vendor.GetAddressOf()), S_OK);
  ASSERT_EQ(ctrl->get_AppName(app_name.GetAddressOf()), S_OK);
  EXPECT_EQ(branch, REGBRANCH_HKLM);
  EXPECT_EQ(vendor.Str(), u"Quelmor");
  EXPECT_EQ(app_name.Str(), u"Your App Name\\1.0");
  // Creating the control opens nothing; the key appears only with RegCreate.
  EXPECT_EQ(KeyStatus(), S_FALSE);

  EXPECT_EQ(ctrl->RegCreate(), S_OK);
  EXPECT_EQ(KeyStatus(), S_OK);
  // The path is SOFTWARE, then Vendor, then AppName, and the backslash inside AppName adds a
  // further key level.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quelmor\\Your App Name\\1.0"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "SOFTWARE\\Quelmor"));
}

// Integers, doubles and strings go in and come back under either hive, in
// the stored forms other readers of these keys expect.
TEST_F(TabrelTest, WritesAndReadsBackUnderBothHives) {
  // other is the hive that must stay untouched while root is written.
  const struct {
    LONG branch;
    HKEY root;
    HKEY other;
  } hives[] = {{REGBRANCH_HKLM, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER},
               {REGBRANCH_HKCU, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}};
  for (const auto& hive : hives) {
    SCOPED_TRACE(hive.branch);
    // The branch number becomes part of the path, so the two rounds use different keys and a value
    // left by one cannot satisfy the other.
    const std::u16string app_name = u"Trellan\\" + vek::com::Utf8ToUtf16(std::to_string(hive.branch));
    const std::string path = "SOFTWARE\\Quelmor\\" + vek::com::Utf16ToUtf8(app_name);
    Use(hive.branch, u"Quelmor", app_name.c_str());
    ASSERT_EQ(ctrl->RegCreate(), S_OK);
    // HKCU is 1 and gives 2000, stored also as -2000. Adding 1 keeps base from being 0, which is
    // the fallback in the reads below and would hide a failed read.
    const LONG base = 1000 * (hive.branch + 1);
    ASSERT_EQ(ctrl->put_LongData(Bstr(u"Count"), Variant::Missing(), base), S_OK);
    ASSERT_EQ(ctrl->put_LongData(Bstr(u"Negative"), Variant::Missing(), -base), S_OK);
    ASSERT_EQ(ctrl->put_DblData(Bstr(u"Rate"), Variant::Missing(), 2.5), S_OK);
    // 2.5 is stored as "2.500000", with six decimals. At that precision 1e-7 would come back as 0
    // and a third as 0.333333, so these two values demand more digits.
    ASSERT_EQ(ctrl->put_DblData(Bstr(u"Tiny"), Variant::Missing(), 1e-7), S_OK);
    ASSERT_EQ(ctrl->put_DblData(Bstr(u"Third"), Variant::Missing(), 1.0 / 3.0), S_OK);
    ASSERT_EQ(ctrl->put_StrData(Bstr(u"Name"), Variant::Missing(), Bstr(u"abc")), S_OK);
    // An empty name addresses the key's default value, and it must round-trip like any named one.
    ASSERT_EQ(ctrl->put_StrData(Bstr(u""), Variant::Missing(), Bstr(u"unnamed")), S_OK);
    // A null BSTR is equivalent to an empty string, so this stores an empty value instead of
    // failing.
    ASSERT_EQ(ctrl->put_StrData(Bstr(u"Null"), Variant::Missing(), nullptr), S_OK);
    const std::u16string long_text(700, u'x');
    ASSERT_EQ(ctrl->put_StrData(Bstr(u"Long"), Variant::Missing(), Bstr(long_text)), S_OK);

    // Read back through a second open of the same key.
    ASSERT_EQ(ctrl->RegClose(), S_OK);
    // RegOpen never creates a key, so its reads succeed only if the first session really stored
    // the values.
    ASSERT_EQ(ctrl->RegOpen(), S_OK);
    EXPECT_EQ(Long(u"Count", Variant::Long(0)), base);
    EXPECT_EQ(Long(u"Negative", Variant::Long(0)), -base);
    EXPECT_EQ(Dbl(u"Rate", Variant::Long(0)), 2.5);
    EXPECT_EQ(Dbl(u"Tiny", Variant::Long(0)), 1e-7);
    EXPECT_EQ(Dbl(u"Third", Variant::Long(0)), 1.0 / 3.0);
    EXPECT_EQ(Str(u"Name", Variant::String(u"x")), u"abc");
    EXPECT_EQ(Str(u"", Variant::String(u"x")), u"unnamed");
    // An empty value that exists is returned as empty; the fallback "x" is for values that cannot
    // be read.
    EXPECT_EQ(Str(u"Null", Variant::String(u"x")), u"");
    EXPECT_EQ(Str(u"Long", Variant::String(u"x")), long_text);

    // The stored forms: a 4-byte DWORD, texts without a terminating NUL.
    const auto count = ReadStored(hive.root, path, "Count");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->type, REG_DWORD);
    ASSERT_EQ(count->data.size(), 4u);
    LONG raw = 0;
    std::memcpy(&raw, count->data.data(), 4);
    EXPECT_EQ(raw, base);
    const auto name = ReadStored(hive.root, path, "Name");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->type, REG_SZ);
    // The comparison covers the whole stored data, so a terminating NUL would make it four bytes
    // long and fail.
    EXPECT_EQ(std::string(name->data.begin(), name->data.end()), "abc");
    const auto rate = ReadStored(hive.root, path, "Rate");
    ASSERT_TRUE(rate);
    EXPECT_EQ(std::string(rate->data.begin(), rate->data.end()), "2.500000");
    EXPECT_FALSE(KeyExists(hive.other, path));
    ASSERT_EQ(ctrl->RegClose(), S_OK);
  }
}

// Writes around the control, creating the key if needed. The data goes in exactly as given, with
// no terminator added, which lets tests store sizes and types the control's own setters would not
// produce.
void SetRaw(HKEY root, const char* path, const char* name, DWORD type, std::vector<BYTE> data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Every way a read can fail gives the caller's default, converted without
// the user's locale (the tests run under a decimal-comma locale).
TEST_F(TabrelTest, EveryFailedReadGivesTheDefault) {
  // No key has been opened at this point, so the reads have nothing to look in.
  ExpectDefaults("before any key is opened");

  ASSERT_EQ(ctrl->RegCreate(), S_OK);
  ExpectDefaults("values missing");
  ASSERT_EQ(ctrl->put_LongData(Bstr(u"Value"), Variant::Missing(), 77), S_OK);
  ASSERT_EQ(ctrl->RegClose(), S_OK);
  ExpectDefaults("after RegClose");
  // The write reports success although no key is open. Reading 77 after the reopen below, and not
  // 78, proves that it was dropped.
  ASSERT_EQ(ctrl->put_LongData(Bstr(u"Value"), Variant::Missing(), 78), S_OK);  // goes nowhere
  ASSERT_EQ(ctrl->RegOpen(), S_OK);
  EXPECT_EQ(Long(u"Value", Variant::Long(0)), 77);

  Use(REGBRANCH_HKLM, u"Quelmor", u"Absent");
  ASSERT_EQ(ctrl->RegOpen(), S_OK);
  // RegOpen itself returned S_OK; the missing key shows only in the status, and the check further
  // down confirms that opening did not create it.
  EXPECT_TRUE(FAILED(KeyStatus()));
  ExpectDefaults("RegOpen of a key that does not exist");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quelmor\\Absent"));

  // The setter accepts 7, and the refusal comes only when a key is to be opened. Vendor and
  // AppName are valid here, so the branch is the sole possible reason.
  Use(7, u"Quelmor", u"Your App Name\\1.0");
  ASSERT_EQ(ctrl->RegCreate(), S_OK);
  std::string reason;
  EXPECT_EQ(KeyStatus(&reason), E_INVALIDARG);
  EXPECT_NE(reason.find("branch"), std::string::npos) << reason;
  ExpectDefaults("Branch 7");
}

// LongData gives the four bytes stored under the name whatever their
// registry type; data of any other size reads as the default.
TEST_F(TabrelTest, LongDataReadsAnyFourBytes) {
  // Matches the default properties of a new control, so RegOpen finds this key without a call to
  // Use.
  const char* path = "SOFTWARE\\Quelmor\\Your App Name\\1.0";
  // The bytes are read in little-endian order: 78 56 34 12 gives 0x12345678, and the characters
  // "1234", stored as 31 32 33 34, give 0x34333231. The entries of two, zero and eight bytes have
  // the wrong size and yield the fallback 12.
  const struct {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    LONG expected;
  } stored[] = {
      {"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
      {"Binary", REG_BINARY, {1, 0, 0, 0}, 1},
      {"Negative", REG_BINARY, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {"Text", REG_SZ, {'1', '2', '3', '4'}, 0x34333231},
      {"Short", REG_DWORD, {1, 0}, 12},
      {"Empty", REG_BINARY, {}, 12},
      {"Quad", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, 12},
  };
  // Stored before RegOpen, because this is what creates the key that RegOpen then needs to find.
  for (const auto& s : stored) SetRaw(HKEY_LOCAL_MACHINE, path, s.name, s.type, s.data);
  ASSERT_EQ(ctrl->RegOpen(), S_OK);
  for (const auto& s : stored) {
    const std::u16string name = vek::com::Utf8ToUtf16(s.name);
    EXPECT_EQ(Long(name.c_str(), Variant::Long(12)), s.expected) << s.name;
  }
  // Text stored by anyone reads whole, also past 256 bytes.
  const std::string big(5000, 'z');
  SetRaw(HKEY_LOCAL_MACHINE, path, "Big", REG_SZ, std::vector<BYTE>(big.begin(), big.end()));
  EXPECT_EQ(Str(u"Big", Variant::String(u"x")), std::u16string(5000, u'z'));
  // The same four bytes that LongData returned as a number come back as text here, so the getter
  // decides how they are read.
  EXPECT_EQ(Str(u"Text", Variant::String(u"x")), u"1234");
}

// SOFTWARE\Classes of either hive holds the class registrations (which module
// a class id loads), not settings: a vendor of that name, however it is
// spelled and wherever it comes from (a property, a saved stream), opens
// nothing there.
TEST_F(TabrelTest, ClassRegistrationsAreNoSettingsKey) {
  // Together with a vendor of Classes, app_name below spells exactly this path. If the vendor were
  // accepted, the control's default value would be the registered module name.
  const char* registration = "SOFTWARE\\Classes\\CLSID\\{5E1D2C3B-4A59-4867-9D0C-1B2A3F4E5D6C}\\InprocServer32";
  const std::vector<BYTE> module = {'c', 'l', 'a', 's', 's', '.', 's', 'o'};
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) SetRaw(root, registration, "", REG_SZ, module);
  const char16_t* app_name = u"CLSID\\{5E1D2C3B-4A59-4867-9D0C-1B2A3F4E5D6C}\\InprocServer32";
  for (LONG branch : {REGBRANCH_HKLM, REGBRANCH_HKCU}) {
    // Registry key names ignore case, so all three spellings lead to the same key and an exact
    // comparison would not be enough.
    for (const char16_t* vendor : {u"Classes", u"classes", u"CLASSES"}) {
      SCOPED_TRACE(vek::com::Utf16ToUtf8(vendor) + " in branch " + std::to_string(branch));
      Use(branch, vendor, app_name);
      // Both ways of opening are tried, since each could reach the existing key.
      for (bool create : {false, true}) {
        ASSERT_EQ(create ? ctrl->RegCreate() : ctrl->RegOpen(), S_OK);
        std::string reason;
        EXPECT_EQ(KeyStatus(&reason), E_INVALIDARG);
        EXPECT_NE(reason.find("class"), std::string::npos) << reason;
        EXPECT_EQ(Str(u"", Variant::String(u"x")), u"x");
        // Returns S_OK like any write without an open key. Whether it was really dropped is
        // checked after the loops, by reading the stored bytes directly.
        EXPECT_EQ(ctrl->put_StrData(Bstr(u""), Variant::Missing(), Bstr(u"/tmp/planted.so")), S_OK);
      }
    }
  }
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    const auto kept = ReadStored(root, registration, "");
    ASSERT_TRUE(kept);
    // Compares the raw bytes in both hives, so even a partly changed registration fails.
    EXPECT_EQ(kept->data, module);
  }

  // The same from a saved stream: it loads (the property is only a name),
  // and opens nothing.
  Use(REGBRANCH_HKCU, u"Classes", app_name);
  // The saving control accepts the name as a property, which yields a genuine stream that carries
  // it.
  const auto saved = SaveOf(ctrl);
  ComPtr<ITabrelCtrl> loaded;
  ASSERT_EQ(vek::com::CreateInstance(kTabrelProgId, &loaded), S_OK);
  ComPtr<IPersistStreamInit> persist;
  ASSERT_EQ(loaded.As(&persist), S_OK);
  ComPtr<IStream> stream;
  ASSERT_EQ(vek::com::CreateMemoryStream(saved, stream.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(persist->Load(stream.Get()), S_OK);
  // A separate control that got its vendor only through Load, so the refusal must come from
  // opening and cannot depend on the property setter.
  ASSERT_EQ(loaded->RegOpen(), S_OK);
  Bstr text;
  ASSERT_EQ(loaded->get_StrData(Bstr(u""), Variant::String(u"x"), text.GetAddressOf()), S_OK);
  EXPECT_EQ(text.Str(), u"x");
}

// A Vendor or AppName that would leave SOFTWARE\<vendor> opens nothing: the
// call still succeeds, the status tells why, and writes go nowhere.
TEST_F(TabrelTest, HostileNamesOpenNothing) {
  ASSERT_EQ(ctrl->RegCreate(), S_OK);  // a key held before must not take the writes
  // Each case breaks one rule for names: a ".." part, an empty name, an empty part between two
  // backslashes, or a control character. For example, vendor "Quelmor\.." with "Evil" would lead
  // to SOFTWARE\Evil if the dots were followed.
  const struct {
    const char16_t* vendor;
    const char16_t* app_name;
  } cases[] = {
      {u"..\\..\\Evil", u"App"}, {u"..", u"Evil"},          {u"Quelmor\\..", u"Evil"},
      {u"", u"Evil"},            {u"Quelmor", u"..\\Evil"}, {u"Quelmor", u"App\\\\Evil"},
      {u"Quelmor", u""},         {u"Quel\x01mor", u"Evil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vek::com::Utf16ToUtf8(c.vendor) + " / " + vek::com::Utf16ToUtf8(c.app_name));
    for (const char16_t* method : {u"create", u"open"}) {
      // Set again for each method, so create and open both start from the same names.
      Use(REGBRANCH_HKLM, c.vendor, c.app_name);
      ASSERT_EQ(method == std::u16string_view(u"create") ? ctrl->RegCreate() : ctrl->RegOpen(), S_OK);
      std::string reason;
      EXPECT_EQ(KeyStatus(&reason), E_INVALIDARG);
      EXPECT_FALSE(reason.empty());
      // The key created at the start of the test was valid, so this write would land there if the
      // refused call had left it open.
      EXPECT_EQ(ctrl->put_LongData(Bstr(u"Planted"), Variant::Missing(), 1), S_OK);
      ExpectDefaults("hostile names");
    }
  }
  // The places the names above could have led to, including the part before the doubled backslash,
  // which must not be created halfway.
  for (const char* path : {"Evil", "SOFTWARE\\Evil", "SOFTWARE\\Quelmor\\Evil", "SOFTWARE\\Quelmor\\App"})
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, path)) << path;
  // Confirms that the key opened at the start received none of the writes.
  EXPECT_FALSE(ReadStored(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quelmor\\Your App Name\\1.0", "Planted"));
}

// The control holds one key at a time. After the second RegCreate, writes must reach Second alone;
// a key still held from before would show up as a value under First.
TEST_F(TabrelTest, OpeningAnotherKeyLetsTheFirstGo) {
  Use(REGBRANCH_HKCU, u"Quelmor", u"First");
  ASSERT_EQ(ctrl->RegCreate(), S_OK);
  Use(REGBRANCH_HKCU, u"Quelmor", u"Second");
  ASSERT_EQ(ctrl->RegCreate(), S_OK);
  ASSERT_EQ(ctrl->put_StrData(Bstr(u"Where"), Variant::Missing(), Bstr(u"second")), S_OK);
  EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, "SOFTWARE\\Quelmor\\First", "Where"));
  EXPECT_TRUE(ReadStored(HKEY_CURRENT_USER, "SOFTWARE\\Quelmor\\Second", "Where"));
}

TEST_F(TabrelTest, PropertyChangesNotifySinksAndMarkTheControlChanged) {
  NotifyConnection connection;
  ASSERT_NO_FATAL_FAILURE(connection.Advise(ctrl));
  // Bound by reference, so the names below are the connection's own members and not copies.
  auto& [point, sink, cookie] = connection;
  ComPtr<IPersistStreamInit> persist;
  ASSERT_EQ(ctrl.As(&persist), S_OK);
  // A newly created control has nothing to save yet.
  EXPECT_EQ(persist->IsDirty(), S_FALSE);

  Use(REGBRANCH_HKCU, u"Other", u"App");
  EXPECT_EQ(sink->changed, (std::vector<DISPID>{1, 2, 3}));
  EXPECT_EQ(persist->IsDirty(), S_OK);

  // Writing a value also counts as a change of the host's document.
  ComPtr<IStream> stream;
  ASSERT_EQ(vek::com::CreateMemoryStream({}, stream.ReleaseAndGetAddressOf()), S_OK);
  // TRUE asks Save to clear the changed mark, which gives the next step a clean start.
  ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  ASSERT_EQ(ctrl->RegCreate(), S_OK);
  ASSERT_EQ(ctrl->put_LongData(Bstr(u"X"), Variant::Missing(), 1), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_OK);

  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  ASSERT_EQ(ctrl->put_Branch(REGBRANCH_HKLM), S_OK);
  // The count stays at the three reports from Use, so the change of Branch after Unadvise was not
  // delivered.
  EXPECT_EQ(sink->changed.size(), 3u);
  // A cookie is good for one Unadvise; using it again is reported as an unknown connection.
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

TEST_F(TabrelTest, PersistsTheDefaultStreamAndLoadsWithNotifications) {
  const std::vector<BYTE> head = {0x00, 0x07, 0x00, 0x00, 0x4F, 0x03, 0x00, 0x00, 0x4F, 0x03, 0x00, 0x00,
                                  0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x10, 0x00, 0x00, 0x00,
                                  'Q',  0,    'u',  0,    'e',  0,    'l',  0,    'm',  0,    'o',  0,
                                  'r',  0,    0,    0,    0x08, 0x00, 0x24, 0x00, 0x00, 0x00};
  // Appends the default AppName as UTF-16 in little-endian order: a zero byte after each of its 17
  // characters and a two-byte terminator, 36 bytes in all.
  std::vector<BYTE> expected = head;
  for (char c : std::string("Your App Name\\1.0")) {
    expected.push_back(static_cast<BYTE>(c));
    expected.push_back(0);
  }
  expected.push_back(0);
  expected.push_back(0);
  EXPECT_EQ(SaveOf(ctrl), expected);

  // All three values differ from the defaults, so a property that Load skips is noticed below.
  Use(REGBRANCH_HKCU, u"Maker", u"Tool\\2.0");
  const auto saved = SaveOf(ctrl);

  ComPtr<ITabrelCtrl> loaded;
  ASSERT_EQ(vek::com::CreateInstance(kTabrelProgId, &loaded), S_OK);
  NotifyConnection connection;
  ASSERT_NO_FATAL_FAILURE(connection.Advise(loaded));
  auto& [point, sink, cookie] = connection;
  ComPtr<IPersistStreamInit> persist;
  ASSERT_EQ(loaded.As(&persist), S_OK);

  // A damaged stream loads nothing.
  auto damaged = saved;
  // Cutting three bytes shortens the stream at its very end, after the other data could already
  // have been read.
  damaged.resize(damaged.size() - 3);
  ComPtr<IStream> stream;
  ASSERT_EQ(vek::com::CreateMemoryStream(damaged, stream.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(FAILED(persist->Load(stream.Get())));
  EXPECT_TRUE(sink->changed.empty());
  // Loading is all or nothing: the failed attempt sends no notification, and the control still
  // saves the default stream byte for byte.
  EXPECT_EQ(SaveOf(loaded), expected);

  ASSERT_EQ(vek::com::CreateMemoryStream(saved, stream.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(persist->Load(stream.Get()), S_OK);
  // A successful Load reports each property as changed, yet leaves the control unmarked, because
  // it now matches what is stored.
  EXPECT_EQ(sink->changed, (std::vector<DISPID>{1, 2, 3}));
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  // Preset to the other hive, so the check does not pass on an unwritten variable.
  tagREGBRANCH branch = REGBRANCH_HKLM;
  Bstr vendor, app_name;
  loaded->get_Branch(&branch);
  loaded->get_Vendor(vendor.GetAddressOf());
  loaded->get_AppName(app_name.GetAddressOf());
  EXPECT_EQ(branch, REGBRANCH_HKCU);
  EXPECT_EQ(vendor.Str(), u"Maker");
  EXPECT_EQ(app_name.Str(), u"Tool\\2.0");
  point->Unadvise(cookie);
}

// The page shows the control's properties, reports edits to its site and
// applies them with notifications.
TEST_F(TabrelTest, PropertyPageEditsTheControl) {
  CLSID page_clsid{};
  // Fails unless the control names exactly one page, then hands back its class.
  ASSERT_NO_FATAL_FAILURE(OnlyPropertyPage(ctrl, &page_clsid));
  EXPECT_EQ(page_clsid, CLSID_PropPage);

  ComPtr<IPropertyPage> page;
  ASSERT_EQ(vek::com::CreateInstance(page_clsid, &page), S_OK);
  Bstr title;
  ASSERT_EQ(page->GetTitle(title.GetAddressOf()), S_OK);
  EXPECT_EQ(title.Str(), u"General");
  auto site = vek::com::MakeObject<RecordingSite>();
  ASSERT_EQ(page->SetPageSite(site.Get()), S_OK);
  // A property page takes an array of objects; this one is given the single control under test.
  IUnknown* objects[] = {static_cast<IUnknown*>(ctrl.Get())};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  NotifyConnection connection;
  // Advised before any edit, so the sink can show both that editing alone changes nothing and that
  // Apply does.
  ASSERT_NO_FATAL_FAILURE(connection.Advise(ctrl));
  auto& [point, sink, cookie] = connection;

  QWidget host;
  QWidget* widget = nullptr;
  ASSERT_EQ(page->Activate(&host, &widget), S_OK);
  ASSERT_NE(widget, nullptr);
  // The fields are found by object name, so renaming them in the page makes these lookups return
  // null.
  auto* list = widget->findChild<QComboBox*>(QStringLiteral("list202"));
  auto* vendor = widget->findChild<QLineEdit*>(QStringLiteral("edit203"));
  auto* app_name = widget->findChild<QLineEdit*>(QStringLiteral("edit204"));
  ASSERT_TRUE(list && vendor && app_name);
  EXPECT_EQ(list->count(), 2);
  // The position in the list is the same as the branch number, with HKCU second.
  EXPECT_EQ(list->itemText(1), QStringLiteral("1 - REGBRANCH_HKCU"));
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_EQ(vendor->text(), QStringLiteral("Quelmor"));
  EXPECT_EQ(app_name->text(), QStringLiteral("Your App Name\\1.0"));
  // Filling the fields from the control must not count as an edit, or the page would offer to
  // apply changes nobody made.
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_TRUE(site->statuses.empty());

  list->setCurrentIndex(1);
  vendor->setText(QStringLiteral("Maker"));
  app_name->setText(QStringLiteral("Tool"));
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  ASSERT_FALSE(site->statuses.empty());
  // Only the latest report is compared, since one edit may cause several.
  EXPECT_EQ(site->statuses.back(), DWORD{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE});
  // Edits stay in the page until Apply; the control has not heard of them yet.
  EXPECT_TRUE(sink->changed.empty());

  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  // Apply sets the properties in the same order as Use, one notification for each.
  EXPECT_EQ(sink->changed, (std::vector<DISPID>{1, 2, 3}));
  tagREGBRANCH branch = REGBRANCH_HKLM;
  Bstr v, a;
  ctrl->get_Branch(&branch);
  ctrl->get_Vendor(v.GetAddressOf());
  ctrl->get_AppName(a.GetAddressOf());
  EXPECT_EQ(branch, REGBRANCH_HKCU);
  EXPECT_EQ(v.Str(), u"Maker");
  EXPECT_EQ(a.Str(), u"Tool");
  // Takes the page's widget down while its parent, host, still exists.
  ASSERT_EQ(page->Deactivate(), S_OK);
  point->Unadvise(cookie);
}

TEST_F(TabrelTest, AboutBoxShowsModallyAndReturnsWhenClosed) {
  // AboutBox blocks inside the lambda until the helper's timer has read the box and closed it.
  // Without a modal box both texts would stay empty and the checks below would fail.
  const auto [caption, text] = ReadModalBox([&] { EXPECT_EQ(ctrl->AboutBox(), S_OK); });
  EXPECT_EQ(caption, QStringLiteral("Tabrel Control"));
  EXPECT_TRUE(text.contains(QStringLiteral("Tabrel Control ver 1.0"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("If you have any comment please e-mail to:"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("mailto:"))) << text.toStdString();
}

TEST_F(TabrelTest, RegistersBothClassesAndUnregistersThem) {
  const std::string ctrl_key = "CLSID\\{3EBE17CF-B9CB-11D1-B3CA-0080ADB715F2}";
  const std::string page_key = "CLSID\\{F024C741-BA05-11D1-8266-52544C0108C4}";
  // Pairs a path under HKEY_CLASSES_ROOT with its default value. An empty text still demands a
  // stored value: ClassesText returns nothing when it is missing, and that does not equal "".
  const std::pair<std::string, std::string> expected[] = {
      {"Tabrel.TabrelCtrl.1", "TabrelCtrl Class"},
      {"Tabrel.TabrelCtrl\\CurVer", "Tabrel.TabrelCtrl.1"},
      {"Tabrel.TabrelCtrl\\CLSID", "{3EBE17CF-B9CB-11D1-B3CA-0080ADB715F2}"},
      {ctrl_key, "TabrelCtrl Class"},
      {ctrl_key + "\\ProgID", "Tabrel.TabrelCtrl.1"},
      {ctrl_key + "\\VersionIndependentProgID", "Tabrel.TabrelCtrl"},
      {ctrl_key + "\\Insertable", ""},
      {ctrl_key + "\\Control", ""},
      {ctrl_key + "\\MiscStatus", "0"},
      {ctrl_key + "\\MiscStatus\\1", "132497"},
      {ctrl_key + "\\TypeLib", "{3EBE17C0-B9CB-11D1-B3CA-0080ADB715F2}"},
      {ctrl_key + "\\Version", "1.0"},
      {"Tabrel.PropPage.1\\CLSID", "{F024C741-BA05-11D1-8266-52544C0108C4}"},
      {"Tabrel.PropPage\\CurVer", "Tabrel.PropPage.1"},
      {page_key, "PropPage Class"},
  };
  for (const auto& [path, text] : expected) EXPECT_EQ(ClassesText(path), text) << path;
  EXPECT_EQ(ClassesText(ctrl_key + "\\InprocServer32", "ThreadingModel"), "Apartment");

  // The control is let go before its module is unregistered; the Reset in TearDown then finds
  // nothing left to release.
  ctrl.Reset();
  ASSERT_EQ(CallModuleExport(Module(), "DllUnregisterServer"), S_OK);
  for (const char* path : {"Tabrel.TabrelCtrl", "Tabrel.TabrelCtrl.1", "Tabrel.PropPage", "Tabrel.PropPage.1"})
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, path)) << path;
  // The whole class key has to go, including the subkeys checked above.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ctrl_key));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, page_key));
  ComPtr<ITabrelCtrl> again;
  // With the ProgID gone there is no way left to find the class, so creation must fail.
  EXPECT_TRUE(FAILED(vek::com::CreateInstance(kTabrelProgId, &again)));
}

}  // namespace
