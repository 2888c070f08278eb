#pragma once
// The IVI configuration store: software modules with their physical names and
// published APIs, hardware assets, sessions (driver sessions with their
// options and virtual names) and the logical names that point at sessions.
//
// Every collection answers Count, Item (a VARIANT: a text is a name, a number
// a 1-based position), Add and Remove (by name or position). Names are
// compared as written (letter case counts). A missing name or position fails
// with E_IVICONFIG_NOT_FOUND and error information; adding an item whose name
// is already in the collection fails with E_IVICONFIG_DUPLICATE_NAME.
//
// Objects that other objects point to (a session's software module and
// hardware asset, a logical name's session, a module's published APIs) are
// kept as references; the store file names them, and loading joins them up
// again with the store's own collections.
//
// Items are created by ProgID ("IviConfigServer.IviSoftwareModule", ...),
// filled, and added to a collection of the store.
#include "com/bstr.h"
#include "com/unknown.h"
#include "com/variant.h"

struct IIviPublishedAPI;
struct IIviPublishedAPIs;
struct IIviPhysicalRange;
struct IIviPhysicalRanges;
struct IIviPhysicalName;
struct IIviPhysicalNames;
struct IIviSoftwareModule;
struct IIviSoftwareModules;
struct IIviHardwareAsset;
struct IIviHardwareAssets;
struct IIviVirtualRange;
struct IIviVirtualRanges;
struct IIviVirtualName;
struct IIviVirtualNames;
struct IIviSession;
struct IIviSessions;
struct IIviDriverSession;
struct IIviDriverSessions;
struct IIviLogicalName;
struct IIviLogicalNames;

// ---- items -----------------------------------------------------------------

// An API a module implements; identified by name, version and type ("IVI-COM", "IVI-C").
struct IIviPublishedAPI : IUnknown {
  VEK_INTERFACE_IID("{CA4CFD4C-E8F6-4034-A35D-4D24B00B232E}");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  virtual HRESULT put_Name(BSTR newVal) = 0;
  virtual HRESULT get_MajorVersion(LONG* pVal) = 0;
  virtual HRESULT put_MajorVersion(LONG newVal) = 0;
  virtual HRESULT get_MinorVersion(LONG* pVal) = 0;
  virtual HRESULT put_MinorVersion(LONG newVal) = 0;
  virtual HRESULT get_Type(BSTR* pVal) = 0;
  virtual HRESULT put_Type(BSTR newVal) = 0;
};

// A range of numbers appended to a physical name (name "CH", Min 0, Max 15: CH0..CH15).
struct IIviPhysicalRange : IUnknown {
  VEK_INTERFACE_IID("{EF208514-0B5F-494C-BC25-05E19CA0B900}");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  virtual HRESULT put_Name(BSTR newVal) = 0;
  virtual HRESULT get_Max(LONG* pVal) = 0;
  virtual HRESULT put_Max(LONG newVal) = 0;
  virtual HRESULT get_Min(LONG* pVal) = 0;
  virtual HRESULT put_Min(LONG newVal) = 0;
};

// A repeated-capability instance name of a module, with the capability's name (RCName).
struct IIviPhysicalName : IUnknown {
  VEK_INTERFACE_IID("{8C96970B-01EE-4A06-B0A2-F4C9E8ECC106}");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  virtual HRESULT put_Name(BSTR newVal) = 0;
  virtual HRESULT get_RCName(BSTR* pVal) = 0;
  virtual HRESULT put_RCName(BSTR newVal) = 0;
  virtual HRESULT get_PhysicalRanges(IIviPhysicalRanges** pVal) = 0;
};

// An installed driver. ProgID is empty for an IVI-C module.
struct IIviSoftwareModule : IUnknown {
  VEK_INTERFACE_IID("{FE777705-6974-4BC6-9E26-6ADAE0514667}");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  virtual HRESULT put_Name(BSTR newVal) = 0;
  virtual HRESULT get_Description(BSTR* pVal) = 0;
  virtual HRESULT put_Description(BSTR newVal) = 0;
  virtual HRESULT get_Prefix(BSTR* pVal) = 0;
  virtual HRESULT put_Prefix(BSTR newVal) = 0;
  virtual HRESULT get_ProgID(BSTR* pVal) = 0;
  virtual HRESULT put_ProgID(BSTR newVal) = 0;
  virtual HRESULT get_ModulePath32(BSTR* pVal) = 0;
  virtual HRESULT put_ModulePath32(BSTR newVal) = 0;
  virtual HRESULT get_ModulePath64(BSTR* pVal) = 0;
  virtual HRESULT put_ModulePath64(BSTR newVal) = 0;
  virtual HRESULT get_SupportedInstrumentModels(BSTR* pVal) = 0;
  virtual HRESULT put_SupportedInstrumentModels(BSTR newVal) = 0;
  virtual HRESULT get_PhysicalNames(IIviPhysicalNames** pVal) = 0;
  // References to entries of the store's global PublishedAPIs.
  virtual HRESULT get_PublishedAPIs(IIviPublishedAPIs** pVal) = 0;
};

// An instrument, by its I/O address.
struct IIviHardwareAsset : IUnknown {
  VEK_INTERFACE_IID("{B71031D7-D2A1-4073-BD31-4CD80B1EE036}");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  virtual HRESULT put_Name(BSTR newVal) = 0;
  virtual HRESULT get_Description(BSTR* pVal) = 0;
  virtual HRESULT put_Description(BSTR newVal) = 0;
  virtual HRESULT get_IOResourceDescriptor(BSTR* pVal) = 0;
  virtual HRESULT put_IOResourceDescriptor(BSTR newVal) = 0;
};

// Indices appended to a virtual name; index k maps to physical index
// StartingPhysicalIndex + (k - Min). Min comes before Max, so a walk from the
// first bound to the second rises.
struct IIviVirtualRange : IUnknown {
  VEK_INTERFACE_IID("{8CBC640A-C322-4A99-ABBA-316B0792D26F}");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  virtual HRESULT put_Name(BSTR newVal) = 0;
  virtual HRESULT get_Min(LONG* pVal) = 0;
  virtual HRESULT put_Min(LONG newVal) = 0;
  virtual HRESULT get_Max(LONG* pVal) = 0;
  virtual HRESULT put_Max(LONG newVal) = 0;
  virtual HRESULT get_StartingPhysicalIndex(LONG* pVal) = 0;
  virtual HRESULT put_StartingPhysicalIndex(LONG newVal) = 0;
};

// A client's name for a physical name of the session's module.
struct IIviVirtualName : IUnknown {
  VEK_INTERFACE_IID("{5A65DF2B-46E6-4F5C-AE9F-5EA141474463}");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  virtual HRESULT put_Name(BSTR newVal) = 0;
  virtual HRESULT get_MapTo(BSTR* pVal) = 0;
  virtual HRESULT put_MapTo(BSTR newVal) = 0;
  virtual HRESULT get_VirtualRanges(IIviVirtualRanges** pVal) = 0;
};

// A software module joined to a hardware asset. get_SoftwareModule and
// get_HardwareAsset fail with E_IVICONFIG_NOT_FOUND when none is set (or the
// named one is not in the store); the *Name getters give the name even then.
struct IIviSession : IUnknown {
  VEK_INTERFACE_IID("{94EA053B-C1D9-4E04-A141-3C90DB586827}");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  virtual HRESULT put_Name(BSTR newVal) = 0;
  virtual HRESULT get_Description(BSTR* pVal) = 0;
  virtual HRESULT put_Description(BSTR newVal) = 0;
  virtual HRESULT get_SoftwareModule(IIviSoftwareModule** pVal) = 0;
  virtual HRESULT putref_SoftwareModule(IIviSoftwareModule* newVal) = 0;
  virtual HRESULT get_SoftwareModuleName(BSTR* pVal) = 0;
  virtual HRESULT get_HardwareAsset(IIviHardwareAsset** pVal) = 0;
  virtual HRESULT putref_HardwareAsset(IIviHardwareAsset* newVal) = 0;
  virtual HRESULT get_HardwareAssetName(BSTR* pVal) = 0;
  virtual HRESULT get_VirtualNames(IIviVirtualNames** pVal) = 0;
};

// A session with the IVI driver options. Defaults: RangeCheck, QueryInstrStatus
// and Cache true, Simulate, RecordCoercions and InterchangeCheck false,
// DriverSetup empty.
struct IIviDriverSession : IIviSession {
  VEK_INTERFACE_IID("{101B06A3-4B46-4675-A43B-7AB4B07048AB}");
  using Base = IIviSession;
  virtual HRESULT get_Cache(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_Cache(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_DriverSetup(BSTR* pVal) = 0;
  virtual HRESULT put_DriverSetup(BSTR newVal) = 0;
  virtual HRESULT get_InterchangeCheck(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_InterchangeCheck(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_QueryInstrStatus(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_QueryInstrStatus(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_RangeCheck(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_RangeCheck(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_RecordCoercions(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_RecordCoercions(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_Simulate(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_Simulate(VARIANT_BOOL newVal) = 0;
};

// A name a client opens instead of an I/O address; it stands for a session.
struct IIviLogicalName : IUnknown {
  VEK_INTERFACE_IID("{7D56446A-064C-4ABA-8971-5A5942DD30B9}");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  virtual HRESULT put_Name(BSTR newVal) = 0;
  virtual HRESULT get_Description(BSTR* pVal) = 0;
  virtual HRESULT put_Description(BSTR newVal) = 0;
  // Fails with E_IVICONFIG_NOT_FOUND when none is set (or it is not in the store).
  virtual HRESULT get_Session(IIviSession** pVal) = 0;
  virtual HRESULT putref_Session(IIviSession* newVal) = 0;
  virtual HRESULT get_SessionName(BSTR* pVal) = 0;
};

// ---- collections -------------------------------------------------------------

#define VEK_IVI_COLLECTION_MEMBERS(ItemInterface)                        \
  virtual HRESULT get_Count(LONG* pVal) = 0;                             \
  virtual HRESULT get_Item(VARIANT varIndex, ItemInterface** pVal) = 0; \
  virtual HRESULT Add(ItemInterface* newItem) = 0;                       \
  virtual HRESULT Remove(VARIANT varIndex) = 0

// Published APIs are told apart by name, major and minor version and type;
// Item by name gives the first with that name.
struct IIviPublishedAPIs : IUnknown {
  VEK_INTERFACE_IID("{61AA3E35-E4DA-4459-99CC-AC4AA76A1BCE}");
  VEK_IVI_COLLECTION_MEMBERS(IIviPublishedAPI);
};
struct IIviPhysicalRanges : IUnknown {
  VEK_INTERFACE_IID("{F6F544DE-60D4-49C2-BC3C-1F78746F2194}");
  VEK_IVI_COLLECTION_MEMBERS(IIviPhysicalRange);
};
struct IIviPhysicalNames : IUnknown {
  VEK_INTERFACE_IID("{DB3AC193-1C4A-43DE-8DDF-2367D868E23F}");
  VEK_IVI_COLLECTION_MEMBERS(IIviPhysicalName);
};
struct IIviSoftwareModules : IUnknown {
  VEK_INTERFACE_IID("{A3077668-456E-4D68-B2F2-E1C47417AC7A}");
  VEK_IVI_COLLECTION_MEMBERS(IIviSoftwareModule);
};
struct IIviHardwareAssets : IUnknown {
  VEK_INTERFACE_IID("{0AFE9A14-EA54-4D76-BAA5-70A023E0B804}");
  VEK_IVI_COLLECTION_MEMBERS(IIviHardwareAsset);
};
struct IIviVirtualRanges : IUnknown {
  VEK_INTERFACE_IID("{9E3BADA1-D96A-4584-A979-B1E4472D7C00}");
  VEK_IVI_COLLECTION_MEMBERS(IIviVirtualRange);
};
struct IIviVirtualNames : IUnknown {
  VEK_INTERFACE_IID("{388064C6-6849-411A-9F04-09A4F0AD54EA}");
  VEK_IVI_COLLECTION_MEMBERS(IIviVirtualName);
};
// Every session of the store, driver sessions included.
struct IIviSessions : IUnknown {
  VEK_INTERFACE_IID("{0F416201-E30A-4713-9FAE-64EC45F7CCBA}");
  VEK_IVI_COLLECTION_MEMBERS(IIviSession);
};
// The driver sessions among the store's sessions (same list, same names).
struct IIviDriverSessions : IUnknown {
  VEK_INTERFACE_IID("{630D64AF-6559-456E-AAAB-BF35236EB6F4}");
  VEK_IVI_COLLECTION_MEMBERS(IIviDriverSession);
};
struct IIviLogicalNames : IUnknown {
  VEK_INTERFACE_IID("{CBBF6AFF-EFCD-43EC-AE72-B29092D1DED8}");
  VEK_IVI_COLLECTION_MEMBERS(IIviLogicalName);
};

#undef VEK_IVI_COLLECTION_MEMBERS

// ---- the store ----------------------------------------------------------------

struct IIviConfigStore : IUnknown {
  VEK_INTERFACE_IID("{CB1A5E7B-AEE1-4967-B8B8-F490CACAC91E}");
  // The store file every program shares (in the state directory).
  virtual HRESULT get_MasterLocation(BSTR* pVal) = 0;
  // The file this process loads by default: the master location unless this
  // process set another (an empty text sets it back to the master location).
  virtual HRESULT get_ProcessDefaultLocation(BSTR* pVal) = 0;
  virtual HRESULT put_ProcessDefaultLocation(BSTR newVal) = 0;
  // The file the content was last loaded from (empty before).
  virtual HRESULT get_ActualLocation(BSTR* pVal) = 0;
  // Writes the whole content to the file (replacing it in one step).
  virtual HRESULT Serialize(BSTR FileName) = 0;
  // Replaces the content by the file's. A missing file is an empty store; a
  // file that is not a store fails with E_IVICONFIG_CORRUPT_FILE and leaves
  // the content as it was.
  virtual HRESULT Deserialize(BSTR FileName) = 0;
  virtual HRESULT get_SoftwareModules(IIviSoftwareModules** pVal) = 0;
  virtual HRESULT get_HardwareAssets(IIviHardwareAssets** pVal) = 0;
  virtual HRESULT get_Sessions(IIviSessions** pVal) = 0;
  virtual HRESULT get_DriverSessions(IIviDriverSessions** pVal) = 0;
  virtual HRESULT get_LogicalNames(IIviLogicalNames** pVal) = 0;
  virtual HRESULT get_PublishedAPIs(IIviPublishedAPIs** pVal) = 0;
};

// ---- classes -----------------------------------------------------------------

// ProgIDs are "IviConfigServer.<class>.1" with the version-independent
// "IviConfigServer.<class>" (CurVer), e.g. "IviConfigServer.IviConfigStore".
inline constexpr CLSID CLSID_IviConfigStore = vek::com::Guid("{EBC90D48-10D2-4E40-AE35-C993E127B815}");
inline constexpr CLSID CLSID_IviSoftwareModule = vek::com::Guid("{847E9985-C3DF-4A39-82CC-4415BB91E118}");
inline constexpr CLSID CLSID_IviPhysicalName = vek::com::Guid("{60B49FDF-3BDE-4C95-A7F1-6D3576CA647A}");
inline constexpr CLSID CLSID_IviPhysicalRange = vek::com::Guid("{82F1BD59-E606-4CB5-AF3D-F98F0F704DB8}");
inline constexpr CLSID CLSID_IviPublishedAPI = vek::com::Guid("{BB6968F7-8608-4EE1-AC99-CE9CB804C7C3}");
inline constexpr CLSID CLSID_IviHardwareAsset = vek::com::Guid("{1BE93C7A-E62A-4BEA-8B1B-F2E23520908E}");
inline constexpr CLSID CLSID_IviSession = vek::com::Guid("{C279358C-EFB9-470E-A5ED-A27374255A2B}");
inline constexpr CLSID CLSID_IviDriverSession = vek::com::Guid("{B6EF2B49-3F60-4B46-9B6B-2B76816B743C}");
inline constexpr CLSID CLSID_IviLogicalName = vek::com::Guid("{51DE24F8-83B2-4579-BEB4-4CCC177C9F0E}");
inline constexpr CLSID CLSID_IviVirtualName = vek::com::Guid("{ECD46400-1116-4AE8-A84E-11F7188260AA}");
inline constexpr CLSID CLSID_IviVirtualRange = vek::com::Guid("{3B5BF3B9-2BAB-42A2-85DA-DBA7CBAD2D1A}");

inline constexpr const char16_t* kIviConfigStoreProgId = u"IviConfigServer.IviConfigStore";

// ---- result codes (IVI shared-component range) ---------------------------------
// Besides these: E_POINTER for a null out pointer or item, E_INVALIDARG for an
// empty file name, DISP_E_TYPEMISMATCH for an index that is neither a text nor
// a number.

inline constexpr HRESULT E_IVICONFIG_NOT_FOUND = static_cast<HRESULT>(0x80043001u);
inline constexpr HRESULT E_IVICONFIG_DUPLICATE_NAME = static_cast<HRESULT>(0x80043002u);
inline constexpr HRESULT E_IVICONFIG_NAME_REQUIRED = static_cast<HRESULT>(0x80043003u);
inline constexpr HRESULT E_IVICONFIG_READ_FAILED = static_cast<HRESULT>(0x80043004u);
inline constexpr HRESULT E_IVICONFIG_CORRUPT_FILE = static_cast<HRESULT>(0x80043005u);
inline constexpr HRESULT E_IVICONFIG_WRITE_FAILED = static_cast<HRESULT>(0x80043006u);
