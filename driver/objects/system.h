#pragma once
// The system object (IQuelmorVekSystem, no members), owned by the root.
#include "com/errorinfo.h"
#include "com/server.h"
#include "framework/collections.h"
#include "quelmorvek/quelmorvek.h"

class CQuelmorVek;

class CQuelmorVekSystem final
    : public vek::com::ComObject<CQuelmorVekSystem, IQuelmorVekSystem, ISupportErrorInfo>,
      public CHierarchyBase<CQuelmorVek> {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IidOf<IQuelmorVekSystem>() ? S_OK : S_FALSE;
  }
};
