/*
 * Declares the binary contract between IVI-COM drivers and their clients. A client starts from the
 * driver's root interface, opens the instrument through it, and gets the operation, identity and
 * utility interfaces from the same object. Methods return an HRESULT and hand results back through
 * out pointers; by COM rules the caller frees returned strings and releases returned interfaces.
 * The order of the virtual methods is the vtable layout, so inserting, moving or retyping one
 * breaks clients that are already built.
 */
#pragma once
// The IVI inherent interfaces every IVI-COM driver implements, and the
// IVI-COM result codes that are common to all drivers (the texts that go with
// them are each driver's own).
#include "com/bstr.h"
#include "com/unknown.h"
#include "com/variant.h"

struct IIviComponentIdentity : IUnknown {
  VEK_INTERFACE_IID("{47ED5185-A398-11D4-BA58-000064657374}");
  virtual HRESULT get_Description(BSTR* pVal) = 0;
  virtual HRESULT get_Revision(BSTR* pVal) = 0;
  virtual HRESULT get_Vendor(BSTR* pVal) = 0;
};

// The inherited three getters fill the slots before these, so a pointer to this interface also
// serves as its base.
struct IIviDriverIdentity : IIviComponentIdentity {
  VEK_INTERFACE_IID("{47ED5186-A398-11D4-BA58-000064657374}");
  using Base = IIviComponentIdentity;
  virtual HRESULT get_InstrumentManufacturer(BSTR* pVal) = 0;
  virtual HRESULT get_InstrumentModel(BSTR* pVal) = 0;
  virtual HRESULT get_InstrumentFirmwareRevision(BSTR* pVal) = 0;
  virtual HRESULT get_Identifier(BSTR* pVal) = 0;
  // A comma-separated list in one string, so a client has to split it before looking for a model.
  virtual HRESULT get_SupportedInstrumentModels(BSTR* pVal) = 0;
  // Major and minor are separate numbers: compare major first, since 3.10 is later than 3.9, which
  // a decimal comparison gets wrong.
  virtual HRESULT get_SpecificationMajorVersion(LONG* pVal) = 0;
  virtual HRESULT get_SpecificationMinorVersion(LONG* pVal) = 0;
  virtual HRESULT get_GroupCapabilities(BSTR* pVal) = 0;
};

// The logical name, resource descriptor and driver setup have no setter, because they are fixed by
// the Initialize call; the VARIANT_BOOL options can also be changed later.
struct IIviDriverOperation : IUnknown {
  VEK_INTERFACE_IID("{47ED5188-A398-11D4-BA58-000064657374}");
  virtual HRESULT get_LogicalName(BSTR* pVal) = 0;
  virtual HRESULT get_IoResourceDescriptor(BSTR* pVal) = 0;
  virtual HRESULT get_Cache(VARIANT_BOOL* pVal) = 0;
  // VARIANT_TRUE is -1, not 1, so test these flags against VARIANT_FALSE instead of comparing them
  // with 1.
  virtual HRESULT put_Cache(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_InterchangeCheck(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_InterchangeCheck(VARIANT_BOOL newVal) = 0;
  // The configuration store spells the matching session option QueryInstrStatus, so code that
  // copies options by name must map the two.
  virtual HRESULT get_QueryInstrumentStatus(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_QueryInstrumentStatus(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_RangeCheck(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_RangeCheck(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_RecordCoercions(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_RecordCoercions(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_Simulate(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_Simulate(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_DriverSetup(BSTR* pVal) = 0;
  // Matters while Cache is on: it discards remembered settings, for instance after the instrument
  // was changed behind the driver's back.
  virtual HRESULT InvalidateAllAttributes() = 0;
  virtual HRESULT ClearInterchangeWarnings() = 0;
  // Takes one warning off the queue per call, so a client loops until the string comes back empty.
  // ClearInterchangeWarnings drops the whole queue at once.
  virtual HRESULT GetNextInterchangeWarning(BSTR* InterchangeWarning) = 0;
  virtual HRESULT ResetInterchangeCheck() = 0;
  // Read in the same way, one record per call until an empty string; records are collected while
  // RecordCoercions is on.
  virtual HRESULT GetNextCoercionRecord(BSTR* CoercionRecord) = 0;
};

struct IIviDriverUtility : IUnknown {
  VEK_INTERFACE_IID("{47ED5189-A398-11D4-BA58-000064657374}");
  virtual HRESULT Reset() = 0;
  // Goes further than Reset, as it also applies the initial settings configured for the session.
  virtual HRESULT ResetWithDefaults() = 0;
  virtual HRESULT Disable() = 0;
  // The HRESULT says whether the test could be run; the instrument's verdict is in TestResult,
  // where 0 means passed. Check both.
  virtual HRESULT SelfTest(LONG* TestResult, BSTR* TestMessage) = 0;
  // Reads one entry from the instrument's own error queue; an ErrorCode of 0 means there is none
  // left.
  virtual HRESULT ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) = 0;
  // Locks may be nested on one thread, and each needs its own UnlockObject before other threads
  // can go on.
  virtual HRESULT LockObject() = 0;
  virtual HRESULT UnlockObject() = 0;
};

struct IIviDriver : IUnknown {
  VEK_INTERFACE_IID("{47ED5184-A398-11D4-BA58-000064657374}");
  virtual HRESULT get_DriverOperation(IIviDriverOperation** pVal) = 0;
  virtual HRESULT get_Identity(IIviDriverIdentity** pVal) = 0;
  virtual HRESULT get_Utility(IIviDriverUtility** pVal) = 0;
  // ResourceName may be a logical name from the configuration store or an I/O address.
  // OptionString holds comma-separated name=value pairs such as "Simulate=true,RangeCheck=false".
  virtual HRESULT Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset,
                             BSTR OptionString) = 0;
  virtual HRESULT get_Initialized(VARIANT_BOOL* pVal) = 0;
  // Ends the instrument session but does not release the object; the client's references still
  // have to be released.
  virtual HRESULT Close() = 0;
};

// The IVI-COM driver component category (HKCR\CLSID\{...}\Implemented Categories).
inline constexpr GUID CATID_IviComDriver = vek::com::Guid("{47ED5152-A398-11D4-BA58-000064657374}");

// IVI-COM result codes shared by every driver.
inline constexpr HRESULT E_IVI_CANNOT_RECOVER = static_cast<HRESULT>(0x80047000u);
// 0x80047001 splits into the failure bit, facility 4 (interface-specific) and code 0x7001. The
// configuration store's codes start at 0x3001 in the same facility, so the two sets don't collide.
inline constexpr HRESULT E_IVI_INSTRUMENT_STATUS = static_cast<HRESULT>(0x80047001u);
inline constexpr HRESULT E_IVI_CANNOT_OPEN_FILE = static_cast<HRESULT>(0x80047002u);
inline constexpr HRESULT E_IVI_READING_FILE = static_cast<HRESULT>(0x80047003u);
inline constexpr HRESULT E_IVI_WRITING_FILE = static_cast<HRESULT>(0x80047004u);
inline constexpr HRESULT E_IVI_INVALID_PATHNAME = static_cast<HRESULT>(0x8004700Bu);
inline constexpr HRESULT E_IVI_INVALID_VALUE = static_cast<HRESULT>(0x80047010u);
inline constexpr HRESULT E_IVI_METHOD_NOT_SUPPORTED = static_cast<HRESULT>(0x80047011u);
inline constexpr HRESULT E_IVI_PROPERTY_NOT_SUPPORTED = static_cast<HRESULT>(0x80047012u);
inline constexpr HRESULT E_IVI_VALUE_NOT_SUPPORTED = static_cast<HRESULT>(0x80047013u);
inline constexpr HRESULT E_IVI_NOT_INITIALIZED = static_cast<HRESULT>(0x8004701Du);
inline constexpr HRESULT E_IVI_UNKNOWN_CHANNEL_NAME = static_cast<HRESULT>(0x80047020u);
inline constexpr HRESULT E_IVI_TOO_MANY_OPEN_FILES = static_cast<HRESULT>(0x80047023u);
inline constexpr HRESULT E_IVI_CHANNEL_NAME_REQUIRED = static_cast<HRESULT>(0x80047044u);
// The four option errors belong to OptionString: "=true" lacks a name, "Simulate=" lacks a value,
// and an unknown name or unusable value gives the last two.
inline constexpr HRESULT E_IVI_MISSING_OPTION_NAME = static_cast<HRESULT>(0x80047049u);
inline constexpr HRESULT E_IVI_MISSING_OPTION_VALUE = static_cast<HRESULT>(0x8004704Au);
inline constexpr HRESULT E_IVI_BAD_OPTION_NAME = static_cast<HRESULT>(0x8004704Bu);
inline constexpr HRESULT E_IVI_BAD_OPTION_VALUE = static_cast<HRESULT>(0x8004704Cu);
inline constexpr HRESULT E_IVI_OUT_OF_MEMORY = static_cast<HRESULT>(0x80047056u);
inline constexpr HRESULT E_IVI_OPERATION_PENDING = static_cast<HRESULT>(0x80047057u);
// Distinct from E_POINTER, which the configuration store returns for the same mistake.
inline constexpr HRESULT E_IVI_NULL_POINTER = static_cast<HRESULT>(0x80047058u);
inline constexpr HRESULT E_IVI_UNEXPECTED_RESPONSE = static_cast<HRESULT>(0x80047059u);
inline constexpr HRESULT E_IVI_FILE_NOT_FOUND = static_cast<HRESULT>(0x8004705Bu);
inline constexpr HRESULT E_IVI_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004705Cu);
inline constexpr HRESULT E_IVI_STATUS_NOT_AVAILABLE = static_cast<HRESULT>(0x8004705Du);
inline constexpr HRESULT E_IVI_ID_QUERY_FAILED = static_cast<HRESULT>(0x8004705Eu);
inline constexpr HRESULT E_IVI_RESET_FAILED = static_cast<HRESULT>(0x8004705Fu);
inline constexpr HRESULT E_IVI_RESOURCE_UNKNOWN = static_cast<HRESULT>(0x80047060u);
inline constexpr HRESULT E_IVI_ALREADY_INITIALIZED = static_cast<HRESULT>(0x80047061u);
// A session opened with simulation on can't be switched to the real instrument; it has to be
// closed and opened again.
inline constexpr HRESULT E_IVI_CANNOT_CHANGE_SIMULATION_STATE = static_cast<HRESULT>(0x80047062u);
inline constexpr HRESULT E_IVI_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR = static_cast<HRESULT>(0x80047063u);
inline constexpr HRESULT E_IVI_INVALID_RANGE_IN_SELECTOR = static_cast<HRESULT>(0x80047064u);
inline constexpr HRESULT E_IVI_UNKNOWN_NAME_IN_SELECTOR = static_cast<HRESULT>(0x80047065u);
inline constexpr HRESULT E_IVI_BADLY_FORMED_SELECTOR = static_cast<HRESULT>(0x80047066u);
inline constexpr HRESULT E_IVI_UNKNOWN_PHYSICAL_IDENTIFIER = static_cast<HRESULT>(0x80047067u);
// Warnings: success codes, though named like errors.
inline constexpr HRESULT E_IVI_NSUP_ID_QUERY = static_cast<HRESULT>(0x00047065u);
// Bit 31 is clear, so FAILED() is false and a caller must compare the value itself. Compare all 32
// bits: the low word 0x7066 is also that of E_IVI_BADLY_FORMED_SELECTOR.
inline constexpr HRESULT E_IVI_NSUP_RESET = static_cast<HRESULT>(0x00047066u);
inline constexpr HRESULT E_IVI_NSUP_SELF_TEST = static_cast<HRESULT>(0x00047067u);
inline constexpr HRESULT E_IVI_NSUP_ERROR_QUERY = static_cast<HRESULT>(0x00047068u);
inline constexpr HRESULT E_IVI_NSUP_REV_QUERY = static_cast<HRESULT>(0x00047069u);
