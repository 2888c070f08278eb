#pragma once
// The control protocols a host uses with an embeddable control: property
// change notification through a connection point, persistence into a stream,
// property pages, and the control's visible part. Pages and visible parts are
// Qt widgets; only a forward declaration is needed here, so the platform
// itself does not link Qt.
#include "com/bstr.h"
#include "com/stream.h"
#include "com/unknown.h"

class QWidget;

using DISPID = LONG;
constexpr DISPID DISPID_ABOUTBOX = -552;

struct IPropertyNotifySink : IUnknown {
  VEK_INTERFACE_IID("{9BFBBC02-EFF1-101A-84ED-00AA00341D07}");
  virtual HRESULT OnChanged(DISPID dispid) = 0;
  virtual HRESULT OnRequestEdit(DISPID dispid) = 0;
};

struct IConnectionPoint : IUnknown {
  VEK_INTERFACE_IID("{B196B286-BAB4-101A-B69C-00AA00341D07}");
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  // sink must answer the connection interface; *cookie names the connection.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
};

struct IConnectionPointContainer : IUnknown {
  VEK_INTERFACE_IID("{B196B284-BAB4-101A-B69C-00AA00341D07}");
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};

constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);

struct IPersist : IUnknown {
  VEK_INTERFACE_IID("{0000010C-0000-0000-C000-000000000046}");
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IPersistStreamInit : IPersist {
  VEK_INTERFACE_IID("{7FD52380-4E07-101B-AE2D-08002B2BD829}");
  using Base = IPersist;
  // S_OK when changed since the last save or load, S_FALSE otherwise.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clear_dirty) = 0;
  virtual HRESULT GetSizeMax(ULONGLONG* size) = 0;
  virtual HRESULT InitNew() = 0;
};

// A counted array of GUIDs; pElems is allocated with CoTaskMemAlloc.
struct CAUUID {
  ULONG cElems;
  GUID* pElems;
};

struct ISpecifyPropertyPages : IUnknown {
  VEK_INTERFACE_IID("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
  virtual HRESULT GetPages(CAUUID* pages) = 0;
};

enum PROPPAGESTATUS : DWORD {
  PROPPAGESTATUS_DIRTY = 0x1,
  PROPPAGESTATUS_VALIDATE = 0x2,
  PROPPAGESTATUS_CLEAN = 0x4,
};

struct IPropertyPageSite : IUnknown {
  VEK_INTERFACE_IID("{B196B28C-BAB4-101A-B69C-00AA00341D07}");
  virtual HRESULT OnStatusChange(DWORD flags) = 0;
};

struct IPropertyPage : IUnknown {
  VEK_INTERFACE_IID("{B196B28D-BAB4-101A-B69C-00AA00341D07}");
  virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
  // Creates the page's widget as a child of parent (the host owns it through
  // parent) and fills it from the objects set before.
  virtual HRESULT Activate(QWidget* parent, QWidget** page) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT GetTitle(BSTR* title) = 0;
  virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
  // S_OK when the page holds changes not yet applied, S_FALSE otherwise.
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;
};

// The visible part of a control.
struct IControlWidget : IUnknown {
  VEK_INTERFACE_IID("{5C0D3A71-2E8B-4F6A-9B14-7E3D2C1A0F58}");
  // Creates the control's widget as a child of parent (the host owns it through
  // parent); the control keeps drawing into it for as long as both live.
  virtual HRESULT CreateWidget(QWidget* parent, QWidget** widget) = 0;
};
