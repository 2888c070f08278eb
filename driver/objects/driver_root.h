#pragma once
// The root driver object, the one class clients create: it owns the VISA I/O
// session, the driver session, the model record and the root cache list, and
// creates the channel collection, the trigger and the system objects. The
// attribute helpers (CAttributeAccess) are its own, so every child reaches
// them through its root pointer.
#include <string>
#include <string_view>

#include "com/comptr.h"
#include "com/errorinfo.h"
#include "com/server.h"
#include "framework/attribute_access.h"
#include "framework/driver_session.h"
#include "framework/instrument_io.h"
#include "framework/model_info.h"
#include "framework/state_cache.h"
#include "ivi/ividriver.h"
#include "quelmorvek/quelmorvek.h"

class CQuelmorVekInputs;
class CQuelmorVekSystem;
class CQuelmorVekTrigger;

// The I/O and driver sessions come first so the helpers can bind to them.
struct CQuelmorVekSessions {
  CInstrumentIo m_instrumentIo;
  CDriverSession m_driverSession;
};

class CQuelmorVek final
    : public vek::com::ComObject<CQuelmorVek, IQuelmorVek, ISupportErrorInfo, IIviDriverUtility,
                                 IIviDriverIdentity, IIviDriverOperation, IQuelmorVekRawIo>,
      private CQuelmorVekSessions,
      public CAttributeAccess {
 public:
  static constexpr std::u16string_view kComponentName = u"QuelmorVek";
  static constexpr std::size_t kMaxModelNameLength = 31;

  CQuelmorVek();
  ~CQuelmorVek() override;

  // For the children.
  const MODEL_INFO& Model() const { return m_model; }
  // Major number in the upper 16 bits, minor in the lower.
  ULONG FirmwareVersion() const { return m_firmware; }
  bool Simulating() const { return m_driverSession.CurrentOptions().Simulate; }
  // Invalidates every cache entry of the driver; throws when not initialized.
  void InvalidateAll();
  // The frame on a serial line: drains what the instrument has queued.
  void ResyncSerialLink();

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // IIviDriver
  HRESULT get_DriverOperation(IIviDriverOperation** pVal) override;
  HRESULT get_Identity(IIviDriverIdentity** pVal) override;
  HRESULT get_Utility(IIviDriverUtility** pVal) override;
  HRESULT Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset,
                     BSTR OptionString) override;
  HRESULT get_Initialized(VARIANT_BOOL* pVal) override;
  HRESULT Close() override;

  // IQuelmorVek
  HRESULT get_Inputs(IQuelmorVekInputs** pVal) override;
  HRESULT get_Trigger(IQuelmorVekTrigger** pVal) override;
  HRESULT get_System(IQuelmorVekSystem** pVal) override;
  HRESULT get_VisaSession(IUnknown** pVal) override;
  HRESULT get_ModelType(QuelmorVekModelTypeEnum* pVal) override;

  // IIviComponentIdentity, IIviDriverIdentity (identity.cpp)
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT get_Revision(BSTR* pVal) override;
  HRESULT get_Vendor(BSTR* pVal) override;
  HRESULT get_InstrumentManufacturer(BSTR* pVal) override;
  HRESULT get_InstrumentModel(BSTR* pVal) override;
  HRESULT get_InstrumentFirmwareRevision(BSTR* pVal) override;
  HRESULT get_Identifier(BSTR* pVal) override;
  HRESULT get_SupportedInstrumentModels(BSTR* pVal) override;
  HRESULT get_SpecificationMajorVersion(LONG* pVal) override;
  HRESULT get_SpecificationMinorVersion(LONG* pVal) override;
  HRESULT get_GroupCapabilities(BSTR* pVal) override;

  // IIviDriverOperation (operation.cpp)
  HRESULT get_LogicalName(BSTR* pVal) override;
  HRESULT get_IoResourceDescriptor(BSTR* pVal) override;
  HRESULT get_Cache(VARIANT_BOOL* pVal) override;
  HRESULT put_Cache(VARIANT_BOOL newVal) override;
  HRESULT get_InterchangeCheck(VARIANT_BOOL* pVal) override;
  HRESULT put_InterchangeCheck(VARIANT_BOOL newVal) override;
  HRESULT get_QueryInstrumentStatus(VARIANT_BOOL* pVal) override;
  HRESULT put_QueryInstrumentStatus(VARIANT_BOOL newVal) override;
  HRESULT get_RangeCheck(VARIANT_BOOL* pVal) override;
  HRESULT put_RangeCheck(VARIANT_BOOL newVal) override;
  HRESULT get_RecordCoercions(VARIANT_BOOL* pVal) override;
  HRESULT put_RecordCoercions(VARIANT_BOOL newVal) override;
  HRESULT get_Simulate(VARIANT_BOOL* pVal) override;
  HRESULT put_Simulate(VARIANT_BOOL newVal) override;
  HRESULT get_DriverSetup(BSTR* pVal) override;
  HRESULT InvalidateAllAttributes() override;
  HRESULT ClearInterchangeWarnings() override;
  HRESULT GetNextInterchangeWarning(BSTR* InterchangeWarning) override;
  HRESULT ResetInterchangeCheck() override;
  HRESULT GetNextCoercionRecord(BSTR* CoercionRecord) override;

  // IQuelmorVekRawIo (raw_io.cpp)
  HRESULT WriteInstrData(BSTR data) override;
  HRESULT ReadInstrData(LONG count, BSTR* data) override;

  // IIviDriverUtility (utility.cpp)
  HRESULT Reset() override;
  HRESULT ResetWithDefaults() override;
  HRESULT Disable() override;
  HRESULT SelfTest(LONG* TestResult, BSTR* TestMessage) override;
  HRESULT ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) override;
  HRESULT LockObject() override;
  HRESULT UnlockObject() override;

 protected:
  HRESULT QueryOther(REFIID riid, void** object) override;

 private:
  // Initialize's steps (initialize.cpp, channel_discovery.cpp).
  void OpenInstrument(bool idQuery, bool reset);
  void ConfigureInterface(SHORT interfaceType);
  // The commands of Initialize (with or without reset), Reset and Disable,
  // one table each (reset_sequences.cpp).
  enum class Sequence { kInitializeReset, kInitializeStop, kReset, kDisable };
  void RunSequence(Sequence sequence);
  void SendRemoteEnable(SHORT interfaceType);
  void DiscoverChannels();
  void DiscoverFrameChannels();
  void MakeChannel(std::u16string_view name, const SHORT* number);
  void Simulate();
  void AddNodeLock();
  // The instrument's reset (Reset and ResetWithDefaults), under the lock.
  void ResetInstrument();

  CStateCacheList m_cache;
  vek::com::ComPtr<CQuelmorVekInputs> m_inputs;
  vek::com::ComPtr<CQuelmorVekSystem> m_system;
  vek::com::ComPtr<CQuelmorVekTrigger> m_trigger;
  MODEL_INFO m_model;
  ULONG m_firmware = 0;
  std::u16string m_modelName;
};
