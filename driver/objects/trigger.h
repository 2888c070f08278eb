/*
 * Turns arm, fire and abort calls into instrument commands. All three go through Run, which
 * consults and updates one armed flag kept between calls.
 */
#pragma once
// The instrument's trigger (IQuelmorVekTrigger), owned by the root.
#include "com/errorinfo.h"
#include "com/server.h"
#include "framework/collections.h"
#include "framework/state_cache.h"
#include "quelmorvek/quelmorvek.h"

class CQuelmorVek;

class CQuelmorVekTrigger final
    : public vek::com::ComObject<CQuelmorVekTrigger, IQuelmorVekTrigger, ISupportErrorInfo>,
      public CHierarchyBase<CQuelmorVek> {
 public:
  CStateCacheList& CacheList() { return m_cache; }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  HRESULT Abort() override;
  HRESULT Initiate() override;
  HRESULT SendSoftwareTrigger() override;

 private:
  struct Operation;
  HRESULT Run(const Operation& op);

  CStateCacheList m_cache;  // stays empty
  // Follows the calls completed here; it is not read back from the instrument.
  bool m_armed = false;
};
