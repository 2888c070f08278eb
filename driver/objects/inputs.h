#pragma once
// The channel collection (IQuelmorVekInputs): the channels Initialize made,
// found by name.
#include "com/errorinfo.h"
#include "com/server.h"
#include "framework/collections.h"
#include "objects/input.h"
#include "quelmorvek/quelmorvek.h"

class CQuelmorVek;

class CQuelmorVekInputs final
    : public vek::com::ComObject<CQuelmorVekInputs, IQuelmorVekInputs, ISupportErrorInfo>,
      public CHierarchyBase<CQuelmorVek> {
 public:
  static constexpr int kCapacity = 16;

  // Stores the pointers and attaches every channel held, first to last.
  void Attach(CInstrumentIo* io, CDriverSession* session, CQuelmorVek* root) override;

  bool Add(CQuelmorVekInput* input) { return m_items.Add(input); }
  // Cuts every channel loose before letting it go: a client may still hold
  // one, and it must not reach a session that a later Initialize rebuilds or
  // a root that has gone away.
  void RemoveAll();
  int Count() const { return m_items.Count(); }
  // By 0-based array index; null outside.
  CQuelmorVekInput* GetAt(int index) const { return m_items.GetAt(index); }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT get_Item(BSTR Name, IQuelmorVekInput** pVal) override;
  HRESULT get_Name(LONG Index, BSTR* pVal) override;

 private:
  CComCollection<CQuelmorVekInput, kCapacity, 1> m_items;
};
