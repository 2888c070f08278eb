/*
 * Lets a client store and recall a channel's settings, by number or as presets that share one
 * private helper; calls are refused until root and channel are attached.
 */
#pragma once
// A channel's setup and A/B/C preset memories (IQuelmorVekMemory).
#include <string_view>

#include "com/errorinfo.h"
#include "com/server.h"
#include "framework/collections.h"
#include "quelmorvek/quelmorvek.h"

class CQuelmorVek;
class CQuelmorVekInput;

class CQuelmorVekMemory final
    : public vek::com::ComObject<CQuelmorVekMemory, IQuelmorVekMemory, ISupportErrorInfo>,
      public CHierarchyBase2<CQuelmorVek, CQuelmorVekInput> {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  HRESULT Recall(LONG MemNumber) override;
  HRESULT Store(LONG MemNumber) override;
  HRESULT RecallABC(LONG MemNumber) override;
  HRESULT StoreABC(LONG MemNumber) override;

 private:
  // recall drops the cached attributes after a success; method is the name used in error reports.
  HRESULT SendPreset(std::string_view command, LONG number, bool recall, std::u16string_view method);
};
