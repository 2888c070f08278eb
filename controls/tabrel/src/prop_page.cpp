/*
 * Carries values between the form and the bound objects. Fill copies from the objects into the
 * widget, and Apply writes the widget's values back to each object; both skip null entries and
 * objects without ITabrelCtrl. Both clear dirty_ once they get through, but Apply leaves it as it
 * was when memory runs out.
 */
#include "prop_page.h"

#include "tabrel/tabrel.h"

namespace vek::tabrel {
namespace {

QString ToQString(BSTR text) {
  const auto view = com::BstrView(text);
  return QString::fromUtf16(view.data(), static_cast<qsizetype>(view.size()));
}

com::Bstr ToBstr(const QString& text) {
  return com::Bstr(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                       static_cast<std::size_t>(text.size())));
}

}  // namespace

// The last bound control's values stay in the fields.
void CPropPage::Fill() {
  for (const auto& object : objects_) {
    com::ComPtr<ITabrelCtrl> ctrl;
    if (!object || FAILED(object.As(&ctrl))) continue;
    tagREGBRANCH branch = REGBRANCH_HKLM;
    com::Bstr vendor, app_name;
    ctrl->get_Branch(&branch);
    ctrl->get_Vendor(vendor.GetAddressOf());
    ctrl->get_AppName(app_name.GetAddressOf());
    widget_->SetBranch(branch);
    widget_->SetVendor(ToQString(vendor));
    widget_->SetAppName(ToQString(app_name));
  }
  dirty_ = false;
}

HRESULT CPropPage::Apply() {
  if (!widget_) return S_OK;
  try {
    // The form is read once before the loop, so all objects get the same values even if a
    // notification below changes the fields.
    const auto branch = static_cast<tagREGBRANCH>(widget_->Branch());
    const com::Bstr vendor = ToBstr(widget_->Vendor());
    const com::Bstr app_name = ToBstr(widget_->AppName());
    for (const auto& object : objects_) {
      com::ComPtr<ITabrelCtrl> ctrl;
      if (!object || FAILED(object.As(&ctrl))) continue;
      ctrl->put_Branch(branch);
      ctrl->put_Vendor(vendor);
      ctrl->put_AppName(app_name);
      com::ComPtr<IPropertyNotifySink> sink;
      // The sink is asked of the bound object itself, not of its connection point. An object
      // without one still gets the values, and the notices go out only after all three are set.
      if (SUCCEEDED(object.As(&sink))) {
        for (DISPID id : {DISPID_TABREL_BRANCH, DISPID_TABREL_VENDOR, DISPID_TABREL_APPNAME})
          sink->OnChanged(id);
      }
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  dirty_ = false;
  return S_OK;
}

}  // namespace vek::tabrel
