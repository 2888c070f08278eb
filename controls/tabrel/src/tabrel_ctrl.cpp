/*
 * Keeps three persistent settings, a branch, a vendor and an application name, and uses them to
 * open the registry key that the indexed data properties read and write through settings_.
 * RegCreate or RegOpen must follow a change of these settings, since the setters only store, mark
 * the control dirty and notify. Load goes through the same setters, while Save and GetSizeMax work
 * from one snapshot made by Properties. Running out of memory in the guarded calls becomes an
 * HRESULT or a fallback value, so that exception does not cross the COM boundary.
 */
#include "tabrel_ctrl.h"

#include <QApplication>
#include <QWidget>

#include "about_dlg.h"
#include "default_value.h"
#include "tabrel_widget.h"

namespace vek::tabrel {
namespace {

// A null BSTR becomes nullopt, which keeps it distinct from a present but empty text; FromOptional
// reverses this on load.
std::optional<std::u16string> OptionalText(const com::Bstr& text) {
  if (!text.Get()) return std::nullopt;
  return text.Str();
}

com::Bstr FromOptional(const std::optional<std::u16string>& text) {
  return text ? com::Bstr(*text) : com::Bstr();
}

}  // namespace

// Made up front because the setters fire through notify_ without testing it for null.
CTabrelCtrl::CTabrelCtrl() : notify_(com::MakeObject<PropertyNotifyPoint>()) {}

// If a Qt parent destroyed the widget first, the QPointer already reads null and the delete does
// nothing.
CTabrelCtrl::~CTabrelCtrl() {
  // The held key closes with settings_; the widget goes with the control.
  delete widget_.data();
}

HRESULT CTabrelCtrl::get_Branch(tagREGBRANCH* branch) {
  if (!branch) return E_POINTER;
  *branch = static_cast<tagREGBRANCH>(branch_);
  return S_OK;
}

HRESULT CTabrelCtrl::put_Branch(tagREGBRANCH branch) {
  branch_ = branch;  // checked when a key is opened
  dirty_ = true;
  notify_->FireOnChanged(DISPID_TABREL_BRANCH);
  return S_OK;
}

HRESULT CTabrelCtrl::get_Vendor(BSTR* vendor) {
  if (!vendor) return E_POINTER;
  *vendor = vendor_.Copy();
  return S_OK;
}

HRESULT CTabrelCtrl::put_Vendor(BSTR vendor) { return SetText(&vendor_, vendor, DISPID_TABREL_VENDOR); }

HRESULT CTabrelCtrl::get_AppName(BSTR* app_name) {
  if (!app_name) return E_POINTER;
  *app_name = app_name_.Copy();
  return S_OK;
}

HRESULT CTabrelCtrl::put_AppName(BSTR app_name) {
  return SetText(&app_name_, app_name, DISPID_TABREL_APPNAME);
}

HRESULT CTabrelCtrl::SetText(com::Bstr* field, BSTR value, DISPID dispid) {
  com::Bstr copy;
  if (value) {
    // The copy is complete before the field changes, so running out of memory keeps the old text
    // and fires no notification. A null value skips this and stores a null string.
    copy = com::Bstr(com::BstrView(value));
    if (!copy.Get()) return E_OUTOFMEMORY;
  }
  *field = std::move(copy);
  dirty_ = true;
  notify_->FireOnChanged(dispid);
  return S_OK;
}

// Both succeed whatever happens; ITabrelStatus tells why no key is held.
HRESULT CTabrelCtrl::RegCreate() {
  try {
    settings_.Create(branch_, vendor_.View(), app_name_.View());
  } catch (const std::bad_alloc&) {
    // Drops whatever the interrupted call left behind, so no half-opened key stays in use.
    settings_.Close();
  }
  return S_OK;
}

HRESULT CTabrelCtrl::RegOpen() {
  try {
    settings_.Open(branch_, vendor_.View(), app_name_.View());
  } catch (const std::bad_alloc&) {
    settings_.Close();
  }
  return S_OK;
}

HRESULT CTabrelCtrl::RegClose() {
  settings_.Close();
  return S_OK;
}

HRESULT CTabrelCtrl::get_LongData(BSTR ValueName, VARIANT DefaultValue, LONG* value) {
  if (!value) return E_POINTER;
  try {
    // An empty result selects the caller's default, and so does running out of memory; with a
    // valid result pointer the call returns S_OK either way.
    const auto stored = settings_.ReadLong(com::BstrView(ValueName));
    *value = stored ? *stored : DefaultLong(DefaultValue);
  } catch (const std::bad_alloc&) {
    *value = DefaultLong(DefaultValue);
  }
  return S_OK;
}

// The unnamed VARIANT is the default that the property's get form needs; a write has no use for
// it.
HRESULT CTabrelCtrl::put_LongData(BSTR ValueName, VARIANT, LONG value) {
  try {
    settings_.WriteLong(com::BstrView(ValueName), value);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  dirty_ = true;
  return S_OK;
}

HRESULT CTabrelCtrl::get_DblData(BSTR ValueName, VARIANT DefaultValue, double* value) {
  if (!value) return E_POINTER;
  try {
    // The default is taken as a number, not through text in the user's
    // locale, so a decimal comma cannot cut it short.
    const auto stored = settings_.ReadString(com::BstrView(ValueName));
    *value = stored ? ParseStoredDouble(com::Utf16ToUtf8(*stored)) : DefaultDouble(DefaultValue);
  } catch (const std::bad_alloc&) {
    *value = DefaultDouble(DefaultValue);
  }
  return S_OK;
}

HRESULT CTabrelCtrl::put_DblData(BSTR ValueName, VARIANT, double value) {
  try {
    // A double is kept as text, so get_DblData must read it with ReadString and parse it back.
    settings_.WriteString(com::BstrView(ValueName), com::Utf8ToUtf16(FormatStoredDouble(value)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  dirty_ = true;
  return S_OK;
}

HRESULT CTabrelCtrl::get_StrData(BSTR ValueName, VARIANT DefaultValue, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  try {
    auto stored = settings_.ReadString(com::BstrView(ValueName));
    *value = com::AllocBstr(stored ? *stored : DefaultText(DefaultValue));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // A null result here means the allocation failed, because even an empty default should yield a
  // string.
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTabrelCtrl::put_StrData(BSTR ValueName, VARIANT, BSTR value) {
  try {
    settings_.WriteString(com::BstrView(ValueName), com::BstrView(value));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  dirty_ = true;
  return S_OK;
}

HRESULT CTabrelCtrl::AboutBox() {
  if (!qApp) return S_OK;  // no user interface in this process
  // The active window becomes the parent, and exec returns only when the user closes the dialog.
  CTabrelAboutDlg dialog(QApplication::activeWindow());
  dialog.exec();
  return S_OK;
}

HRESULT CTabrelCtrl::GetKeyStatus(HRESULT* status, BSTR* reason) {
  if (!status || !reason) return E_POINTER;
  *status = settings_.Status().code;
  *reason = com::AllocBstrUtf8(settings_.Status().reason);
  return S_OK;
}

HRESULT CTabrelCtrl::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_TabrelCtrl;
  return S_OK;
}

// S_FALSE is also a success code, so callers must compare with S_OK and not use SUCCEEDED.
HRESULT CTabrelCtrl::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

// Save and GetSizeMax share this snapshot, so the size reported is for the same data that gets
// written.
PersistedProperties CTabrelCtrl::Properties() const {
  PersistedProperties p;
  p.cx = cx_;
  p.cy = cy_;
  p.branch = branch_;
  p.vendor = OptionalText(vendor_);
  p.app_name = OptionalText(app_name_);
  return p;
}

HRESULT CTabrelCtrl::Load(IStream* stream) {
  try {
    PersistedProperties p;
    // Reading into a local first means a bad stream leaves the control's properties untouched.
    if (HRESULT hr = LoadProperties(stream, &p); FAILED(hr)) return hr;
    cx_ = p.cx;
    cy_ = p.cy;
    put_Branch(static_cast<tagREGBRANCH>(p.branch));
    com::Bstr vendor = FromOptional(p.vendor), app_name = FromOptional(p.app_name);
    put_Vendor(vendor);
    put_AppName(app_name);
    // Must come last: each setter above marks the control dirty, though it now matches the stream.
    dirty_ = false;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CTabrelCtrl::Save(IStream* stream, BOOL clear_dirty) {
  try {
    HRESULT hr = SaveProperties(stream, Properties());
    // A failed save, or one made as a copy without clear_dirty, leaves the control dirty.
    if (SUCCEEDED(hr) && clear_dirty) dirty_ = false;
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CTabrelCtrl::GetSizeMax(ULONGLONG* size) {
  if (!size) return E_POINTER;
  try {
    *size = SavedSize(Properties());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CTabrelCtrl::InitNew() { return S_OK; }

HRESULT CTabrelCtrl::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  // COM's rule for CAUUID is that the caller frees this array with CoTaskMemFree, so it cannot
  // come from new. The count stays 0 until the array exists.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  pages->pElems[0] = CLSID_PropPage;
  pages->cElems = 1;
  return S_OK;
}

HRESULT CTabrelCtrl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (iid != IPropertyNotifySink::kIid) return CONNECT_E_NOCONNECTION;
  return notify_.CopyTo(point);
}

HRESULT CTabrelCtrl::CreateWidget(QWidget* parent, QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = nullptr;
  if (!qApp) return E_UNEXPECTED;
  try {
    // At most one widget exists per control, so a second call invalidates the pointer handed out
    // before. The QPointer clears itself on this delete, so a throwing constructor leaves null,
    // not a dangling pointer.
    delete widget_.data();
    widget_ = new TabrelWidget(parent);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *widget = widget_;
  return S_OK;
}

}  // namespace vek::tabrel
