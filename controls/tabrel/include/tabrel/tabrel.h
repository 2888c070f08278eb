#pragma once
// Tabrel, the registry-settings control, as hosts see it: created by the
// ProgID "Tabrel.TabrelCtrl" (or its class id), it keeps a host's settings
// under SOFTWARE\<Vendor>\<AppName> of the chosen branch.
//
// Besides ITabrelCtrl the control answers IPersistStreamInit,
// ISpecifyPropertyPages, IConnectionPointContainer (IPropertyNotifySink),
// IControlWidget and ITabrelStatus.
#include <string_view>

#include "com/bstr.h"
#include "com/control.h"
#include "com/variant.h"

inline constexpr GUID LIBID_TABRELLib = vek::com::Guid("{3EBE17C0-B9CB-11D1-B3CA-0080ADB715F2}");
inline constexpr CLSID CLSID_TabrelCtrl = vek::com::Guid("{3EBE17CF-B9CB-11D1-B3CA-0080ADB715F2}");
inline constexpr CLSID CLSID_PropPage = vek::com::Guid("{F024C741-BA05-11D1-8266-52544C0108C4}");
inline constexpr std::u16string_view kTabrelProgId = u"Tabrel.TabrelCtrl";
inline constexpr std::u16string_view kTabrelProgIdVersioned = u"Tabrel.TabrelCtrl.1";
inline constexpr std::u16string_view kTabrelPageProgId = u"Tabrel.PropPage";
inline constexpr std::u16string_view kTabrelPageProgIdVersioned = u"Tabrel.PropPage.1";

enum tagREGBRANCH : LONG {
  REGBRANCH_HKLM = 0,
  REGBRANCH_HKCU = 1,
};

// Property ids, as the change notifications name them.
enum TabrelDispId : DISPID {
  DISPID_TABREL_BRANCH = 1,
  DISPID_TABREL_VENDOR = 2,
  DISPID_TABREL_APPNAME = 3,
};

// Every member returns S_OK except for a null output pointer (E_POINTER).
// The value reads return DefaultValue, converted, when the value cannot be
// read; the DefaultValue of the writes is not used.
struct ITabrelCtrl : IUnknown {
  VEK_INTERFACE_IID("{3EBE17CE-B9CB-11D1-B3CA-0080ADB715F2}");
  virtual HRESULT get_Branch(tagREGBRANCH* branch) = 0;
  virtual HRESULT put_Branch(tagREGBRANCH branch) = 0;
  virtual HRESULT get_Vendor(BSTR* vendor) = 0;
  virtual HRESULT put_Vendor(BSTR vendor) = 0;
  virtual HRESULT get_AppName(BSTR* app_name) = 0;
  virtual HRESULT put_AppName(BSTR app_name) = 0;
  virtual HRESULT RegCreate() = 0;
  virtual HRESULT RegOpen() = 0;
  virtual HRESULT RegClose() = 0;
  virtual HRESULT get_LongData(BSTR ValueName, VARIANT DefaultValue, LONG* value) = 0;
  virtual HRESULT put_LongData(BSTR ValueName, VARIANT DefaultValue, LONG value) = 0;
  virtual HRESULT get_DblData(BSTR ValueName, VARIANT DefaultValue, double* value) = 0;
  virtual HRESULT put_DblData(BSTR ValueName, VARIANT DefaultValue, double value) = 0;
  virtual HRESULT get_StrData(BSTR ValueName, VARIANT DefaultValue, BSTR* value) = 0;
  virtual HRESULT put_StrData(BSTR ValueName, VARIANT DefaultValue, BSTR value) = 0;
  virtual HRESULT AboutBox() = 0;
};

// Why the last RegCreate or RegOpen holds no key: they return S_OK whatever
// happens, so a host that cares asks here.
struct ITabrelStatus : IUnknown {
  VEK_INTERFACE_IID("{8E2A6C15-3F47-4B90-A1D8-5C6E0B7F2934}");
  // status: S_OK when a key is held; E_INVALIDARG when the branch, vendor or
  // application name was refused; the registry's error as an HRESULT when it
  // failed; S_FALSE before any RegCreate or RegOpen and after RegClose.
  // reason: a short English text (empty with S_OK and S_FALSE).
  virtual HRESULT GetKeyStatus(HRESULT* status, BSTR* reason) = 0;
};
