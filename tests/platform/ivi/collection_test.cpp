// The store's collections: items by name or 1-based position, unique names,
// clear failures for what is not there, and the driver-session view.
#include <gmock/gmock.h>

#include "config_fixture.h"

namespace vek::ivi::test {
namespace {

using ::testing::HasSubstr;

// Every test starts with the modules Alpha, Beta and Gamma at positions 1, 2 and 3 of a new store.
class Collections : public ConfigStoreTest {
 protected:
  void SetUp() override {
    ConfigStoreTest::SetUp();
    store_ = NewStore();
    store_->get_SoftwareModules(modules_.ReleaseAndGetAddressOf());
    for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"}) ASSERT_EQ(modules_->Add(Module(name).Get()), S_OK);
  }
  static ComPtr<IIviSoftwareModule> Module(const char16_t* name) {
    auto module = Create<IIviSoftwareModule>(CLSID_IviSoftwareModule);
    module->put_Name(B(name));
    return module;
  }
  // A failed lookup comes back as the text "<failed>", so a comparison with an expected name shows
  // it instead of passing on an empty string.
  std::string NameAt(const VARIANT& index) {
    ComPtr<IIviSoftwareModule> module;
    if (FAILED(modules_->get_Item(index, module.ReleaseAndGetAddressOf()))) return "<failed>";
    Bstr name;
    module->get_Name(name.GetAddressOf());
    return name.Utf8();
  }
  LONG Count() {
    // Starts at -1, which no collection can hold, so a getter that writes nothing is noticed.
    LONG count = -1;
    modules_->get_Count(&count);
    return count;
  }

  ComPtr<IIviConfigStore> store_;
  ComPtr<IIviSoftwareModules> modules_;
};

TEST_F(Collections, ItemByNameAndByPositionGiveTheSameObject) {
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(NameAt(Variant::String(u"Beta")), "Beta");
  EXPECT_EQ(NameAt(Variant::Long(1)), "Alpha");
  Variant small;
  // A 16-bit integer serves as a position just as a 32-bit one does.
  small.vt = VT_I2;
  small.iVal = 3;
  EXPECT_EQ(NameAt(small), "Gamma");
  ComPtr<IIviSoftwareModule> by_name, by_position;
  ASSERT_EQ(modules_->get_Item(Variant::String(u"Beta"), by_name.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(modules_->get_Item(Variant::Long(2), by_position.ReleaseAndGetAddressOf()), S_OK);
  // Compares addresses: both lookups must hand out the stored object itself, not copies with equal
  // contents.
  EXPECT_EQ(by_name.Get(), by_position.Get());
}

// One lookup that must fail: the index to try, the code expected and a piece of text the error
// description must contain.
struct MissingCase {
  const char* what;
  Variant index;
  HRESULT hr;
  const char* mentions;
};

TEST_F(Collections, WhatIsNotThereFailsWithErrorInformation) {
  Variant unknown_type;
  // An interface pointer is neither a name nor a number, so it is refused for its type and not
  // reported as missing.
  unknown_type.vt = VT_UNKNOWN;
  unknown_type.punkVal = nullptr;
  const MissingCase cases[] = {
      {"unknown name", Variant::String(u"Delta"), E_IVICONFIG_NOT_FOUND, "\"Delta\""},
      {"other letter case", Variant::String(u"beta"), E_IVICONFIG_NOT_FOUND, "\"beta\""},
      {"empty name", Variant::String(u""), E_IVICONFIG_NOT_FOUND, "software module"},
      {"position 0", Variant::Long(0), E_IVICONFIG_NOT_FOUND, "position 0"},
      {"past the end", Variant::Long(4), E_IVICONFIG_NOT_FOUND, "position 4"},
      {"negative", Variant::Long(-1), E_IVICONFIG_NOT_FOUND, "position -1"},
      {"not a name or number", unknown_type, DISP_E_TYPEMISMATCH, "name or its position"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IIviSoftwareModule> module;
    // The lookup runs before the body of FailureOf, so the error information taken there is the
    // one this call left.
    Failure failure = FailureOf(modules_->get_Item(c.index, module.ReleaseAndGetAddressOf()));
    EXPECT_EQ(failure.hr, c.hr);
    EXPECT_THAT(failure.description, HasSubstr(c.mentions));
    EXPECT_FALSE(module);
    // Remove must refuse the same index with the same code and leave all three items in place.
    EXPECT_EQ(FailureOf(modules_->Remove(c.index)).hr, c.hr);
    EXPECT_EQ(Count(), 3);
  }
  auto support = QueryAs<ISupportErrorInfo>(modules_.Get());
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IIviSoftwareModules::kIid), S_OK);
}

TEST_F(Collections, RemoveByNameOrPositionKeepsTheOrderOfTheRest) {
  ASSERT_EQ(modules_->Remove(Variant::String(u"Alpha")), S_OK);
  // Positions close up after a removal: with Alpha gone, Beta is 1 and Gamma is 2, so this removes
  // Gamma.
  ASSERT_EQ(modules_->Remove(Variant::Long(2)), S_OK);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(NameAt(Variant::Long(1)), "Beta");
}

TEST_F(Collections, AddRefusesDuplicatesUnnamedItemsAndNull) {
  // A different object with a name already in use; the name decides, not the identity of the
  // object.
  Failure duplicate = FailureOf(modules_->Add(Module(u"Beta").Get()));
  EXPECT_EQ(duplicate.hr, E_IVICONFIG_DUPLICATE_NAME);
  EXPECT_THAT(duplicate.description, HasSubstr("\"Beta\""));
  EXPECT_EQ(FailureOf(modules_->Add(Module(u"").Get())).hr, E_IVICONFIG_NAME_REQUIRED);
  EXPECT_EQ(FailureOf(modules_->Add(nullptr)).hr, E_POINTER);
  EXPECT_EQ(Count(), 3);
  // Names count letter case.
  EXPECT_EQ(modules_->Add(Module(u"beta").Get()), S_OK);
}

TEST_F(Collections, PublishedApisDifferByNameVersionAndType) {
  ComPtr<IIviPublishedAPIs> apis;
  store_->get_PublishedAPIs(apis.ReleaseAndGetAddressOf());
  // Name and minor version stay fixed, so the cases below differ just in major version and type.
  auto api = [](LONG major, const char16_t* type) {
    auto a = Create<IIviPublishedAPI>(CLSID_IviPublishedAPI);
    a->put_Name(B(u"IviDriver"));
    a->put_MajorVersion(major);
    a->put_MinorVersion(0);
    a->put_Type(B(type));
    return a;
  };
  EXPECT_EQ(apis->Add(api(1, u"IVI-COM").Get()), S_OK);
  EXPECT_EQ(apis->Add(api(1, u"IVI-C").Get()), S_OK);
  EXPECT_EQ(apis->Add(api(2, u"IVI-C").Get()), S_OK);
  // Repeats the second entry in name, version and type, so it is the first real duplicate.
  EXPECT_EQ(FailureOf(apis->Add(api(1, u"IVI-C").Get())).hr, E_IVICONFIG_DUPLICATE_NAME);
}

TEST_F(Collections, DriverSessionsAreTheDriverSessionsAmongTheSessions) {
  ComPtr<IIviSessions> sessions;
  ComPtr<IIviDriverSessions> drivers;
  store_->get_Sessions(sessions.ReleaseAndGetAddressOf());
  store_->get_DriverSessions(drivers.ReleaseAndGetAddressOf());
  auto plain = Create<IIviSession>(CLSID_IviSession);
  plain->put_Name(B(u"Plain"));
  auto driver = Create<IIviDriverSession>(CLSID_IviDriverSession);
  driver->put_Name(B(u"Driver"));
  // The plain session goes in through the full list and the driver session through the view; the
  // counts below show that both land in the full list.
  ASSERT_EQ(sessions->Add(plain.Get()), S_OK);
  ASSERT_EQ(drivers->Add(driver.Get()), S_OK);

  LONG count = 0;
  sessions->get_Count(&count);
  EXPECT_EQ(count, 2);
  drivers->get_Count(&count);
  EXPECT_EQ(count, 1);
  ComPtr<IIviDriverSession> first;
  // Positions in the view count driver sessions alone: this one was added second but is the view's
  // item 1.
  ASSERT_EQ(drivers->get_Item(Variant::Long(1), first.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(first.Get(), driver.Get());
  ComPtr<IIviDriverSession> not_a_driver;
  // The plain session exists in the store, yet the view reports it as not found.
  EXPECT_EQ(FailureOf(drivers->get_Item(Variant::String(u"Plain"), not_a_driver.ReleaseAndGetAddressOf())).hr,
            E_IVICONFIG_NOT_FOUND);

  // One name space for both.
  auto clash = Create<IIviDriverSession>(CLSID_IviDriverSession);
  // The name is taken by a session the view does not show, and adding through the view must still
  // refuse it.
  clash->put_Name(B(u"Plain"));
  EXPECT_EQ(FailureOf(drivers->Add(clash.Get())).hr, E_IVICONFIG_DUPLICATE_NAME);

  // Removing through the view takes the session out of the full list too, leaving the plain one.
  ASSERT_EQ(drivers->Remove(Variant::String(u"Driver")), S_OK);
  sessions->get_Count(&count);
  EXPECT_EQ(count, 1);
}

TEST_F(Collections, DriverSessionStartsWithTheStandardOptions) {
  auto session = Create<IIviDriverSession>(CLSID_IviDriverSession);
  VARIANT_BOOL value = 0;
  session->get_RangeCheck(&value);
  EXPECT_EQ(value, VARIANT_TRUE);
  session->get_QueryInstrStatus(&value);
  EXPECT_EQ(value, VARIANT_TRUE);
  session->get_Cache(&value);
  EXPECT_EQ(value, VARIANT_TRUE);
  for (auto getter : {&IIviDriverSession::get_Simulate, &IIviDriverSession::get_RecordCoercions,
                      &IIviDriverSession::get_InterchangeCheck}) {
    // 1 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, which is 0, so a getter that
    // leaves its output alone fails the check.
    value = 1;
    (session.Get()->*getter)(&value);
    EXPECT_EQ(value, VARIANT_FALSE);
  }
  // Any non-zero value is true, and reads back as VARIANT_TRUE.
  session->put_Simulate(1);
  session->get_Simulate(&value);
  EXPECT_EQ(value, VARIANT_TRUE);
  // Without a hardware asset the session says so.
  ComPtr<IIviHardwareAsset> asset;
  // The getter must fail with a description, not succeed with a null asset.
  Failure failure = FailureOf(session->get_HardwareAsset(asset.ReleaseAndGetAddressOf()));
  EXPECT_EQ(failure.hr, E_IVICONFIG_NOT_FOUND);
  EXPECT_THAT(failure.description, HasSubstr("hardware asset"));
}

}  // namespace
}  // namespace vek::ivi::test
