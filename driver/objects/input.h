#pragma once
// One load channel (IQuelmorVekInput2): name, number and model record given
// by Initialize, its cache entries, and its memory, pulse and program
// children. Settings live in input_settings.cpp, measurement, state and the
// children in input.cpp.
#include <string>
#include <string_view>

#include "com/comptr.h"
#include "com/errorinfo.h"
#include "com/server.h"
#include "framework/collections.h"
#include "framework/model_info.h"
#include "framework/state_cache.h"
#include "quelmorvek/quelmorvek.h"

class CQuelmorVek;
class CQuelmorVekMemory;
class CQuelmorVekPrograms;
class CQuelmorVekPulse;

class CQuelmorVekInput final
    : public vek::com::ComObject<CQuelmorVekInput, IQuelmorVekInput2, ISupportErrorInfo>,
      public CHierarchyBase<CQuelmorVek> {
 public:
  static constexpr std::size_t kMaxNameLength = 15;

  CQuelmorVekInput();
  ~CQuelmorVekInput() override;

  // Stores the pointers, attaches the children and creates the cache
  // entries (the name must be set before: it names the entries' sections).
  void Attach(CInstrumentIo* io, CDriverSession* session, CQuelmorVek* root) override;
  // Forgets the session and root (the root is going away while a client
  // still holds the channel); later calls fail instead of touching them.
  void Detach();

  // --- what Initialize sets, and what the settings read -----------------
  void SetName(std::u16string_view name);
  const std::u16string& Name() const { return m_name; }
  void SetChannelNumber(SHORT number) { m_channel = number; }
  void SetModel(const MODEL_INFO& model) { m_model = model; }
  MODEL_INFO& Model() { return m_model; }
  const MODEL_INFO& Model() const { return m_model; }
  LONG ModelType() const { return m_model.TypeCode; }
  const MODEL_TRAITS& Traits() const { return TraitsOf(m_model.TypeCode); }

  // The channel's cache entry by name (ignoring case); null when none.
  CStateCache* Cache(std::u16string_view name) const { return m_cache.Find(name); }
  CMyStateCacheList& CacheList() { return m_cache; }
  // Selects this channel (the caller holds the session lock); failures are
  // reported for iid and method.
  [[nodiscard]] HRESULT SelectChannel(REFIID iid, std::u16string_view method);
  // The current SIMULATE option.
  bool Simulating() const;

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // IQuelmorVekInput: settings (input_settings.cpp)
  HRESULT put_Synchronized(VARIANT_BOOL newVal) override;
  HRESULT get_Synchronized(VARIANT_BOOL* pVal) override;
  HRESULT put_CurrentRange(QuelmorVekRangeTypeEnum newVal) override;
  HRESULT get_CurrentRange(QuelmorVekRangeTypeEnum* pVal) override;
  HRESULT put_VoltageRange(QuelmorVekRangeTypeEnum newVal) override;
  HRESULT get_VoltageRange(QuelmorVekRangeTypeEnum* pVal) override;
  HRESULT put_CurrentLimit(double newVal) override;
  HRESULT get_CurrentLimit(double* pVal) override;
  HRESULT put_TriggeredCurrentLimit(double newVal) override;
  HRESULT get_TriggeredCurrentLimit(double* pVal) override;
  HRESULT QueryCurrentLimitMinMax(double* pMin, double* pMax) override;
  HRESULT QueryOcpMinMax(double* pMin, double* pMax) override;
  HRESULT put_OCP(double newVal) override;
  HRESULT get_OCP(double* pVal) override;
  HRESULT put_OCPBehavior(QuelmorVekProtectionBehaviorEnum newVal) override;
  HRESULT get_OCPBehavior(QuelmorVekProtectionBehaviorEnum* pVal) override;
  HRESULT put_PowerLimit(double newVal) override;
  HRESULT get_PowerLimit(double* pVal) override;
  HRESULT QueryPowerLimitMinMax(double* pMin, double* pMax) override;
  HRESULT QueryOppMinMax(double* pMin, double* pMax) override;
  HRESULT put_OPP(double newVal) override;
  HRESULT get_OPP(double* pVal) override;
  HRESULT put_OPPBehavior(QuelmorVekProtectionBehaviorEnum newVal) override;
  HRESULT get_OPPBehavior(QuelmorVekProtectionBehaviorEnum* pVal) override;
  HRESULT put_VoltageLevel(double newVal) override;
  HRESULT get_VoltageLevel(double* pVal) override;
  HRESULT QueryVoltageLevelMinMax(double* pMin, double* pMax) override;
  HRESULT QueryUvpMinMax(double* pMin, double* pMax) override;
  HRESULT put_UVP(double newVal) override;
  HRESULT get_UVP(double* pVal) override;
  HRESULT put_UVPEnabled(VARIANT_BOOL newVal) override;
  HRESULT get_UVPEnabled(VARIANT_BOOL* pVal) override;
  HRESULT put_Conductance(double newVal) override;
  HRESULT get_Conductance(double* pVal) override;
  HRESULT put_TriggeredConductance(double newVal) override;
  HRESULT get_TriggeredConductance(double* pVal) override;
  HRESULT QueryConductanceMinMax(double* pMin, double* pMax) override;
  HRESULT put_Function(QuelmorVekFunctionEnum newVal) override;
  HRESULT get_Function(QuelmorVekFunctionEnum* pVal) override;
  HRESULT put_CutoffTimer(LONG newVal) override;
  HRESULT get_CutoffTimer(LONG* pVal) override;
  HRESULT put_SoftStartTime(double newVal) override;
  HRESULT get_SoftStartTime(double* pVal) override;
  HRESULT put_TrTf(double newVal) override;
  HRESULT get_TrTf(double* pVal) override;
  HRESULT put_CountTime(VARIANT_BOOL newVal) override;
  HRESULT get_CountTime(VARIANT_BOOL* pVal) override;
  HRESULT put_Response(LONG newVal) override;
  HRESULT get_Response(LONG* pVal) override;
  HRESULT put_SlewRate(double newVal) override;
  HRESULT get_SlewRate(double* pVal) override;
  HRESULT QuerySlewRateMinMax(double* pMin, double* pMax) override;
  HRESULT put_Enabled(VARIANT_BOOL newVal) override;
  HRESULT get_Enabled(VARIANT_BOOL* pVal) override;
  HRESULT put_Short(VARIANT_BOOL newVal) override;
  HRESULT get_Short(VARIANT_BOOL* pVal) override;
  HRESULT put_TriggeredEnabled(VARIANT_BOOL newVal) override;
  HRESULT get_TriggeredEnabled(VARIANT_BOOL* pVal) override;
  // IQuelmorVekInput2 (input_settings.cpp)
  HRESULT QuerySoftStartTimeMinMax(double* pMin, double* pMax) override;

  // IQuelmorVekInput: protection reset, measurement, state, children (input.cpp)
  HRESULT ResetInputProtection() override;
  HRESULT Measure(QuelmorVekMeasurementTypeEnum MeasurementType, double* pValue) override;
  HRESULT MeasureAll(double* pVolt, double* pCurr, double* pPow) override;
  HRESULT QueryState(QuelmorVekInputStateEnum InputState, VARIANT_BOOL* InState) override;
  HRESULT get_Memory(IQuelmorVekMemory** pVal) override;
  HRESULT get_Programs(IQuelmorVekPrograms** pVal) override;
  HRESULT get_Pulse(IQuelmorVekPulse** pVal) override;

 private:
  void CreateCacheEntries();
  // Current and power of the frame's older firmware come per unit.
  bool ScalesByUnitCount() const;

  vek::com::ComPtr<CQuelmorVekPrograms> m_programs;
  vek::com::ComPtr<CQuelmorVekMemory> m_memory;
  vek::com::ComPtr<CQuelmorVekPulse> m_pulse;
  CMyStateCacheList m_cache;
  MODEL_INFO m_model;
  std::u16string m_name;
  SHORT m_channel = 0;
};
