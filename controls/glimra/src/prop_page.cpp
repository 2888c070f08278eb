#include "prop_page.h"

#include <QApplication>

#include "glimra/glimra.h"
#include "prop_page_widget.h"

namespace vek::glimra {

CGlimraPropPage::~CGlimraPropPage() { delete widget_.data(); }

HRESULT CGlimraPropPage::SetPageSite(IPropertyPageSite* site) {
  site_ = site;
  return S_OK;
}

HRESULT CGlimraPropPage::Activate(QWidget* parent, QWidget** page) {
  if (!page) return E_POINTER;
  *page = nullptr;
  if (!qApp) return E_UNEXPECTED;
  try {
    delete widget_.data();
    widget_ = new PropPageWidget(parent);
    widget_->OnEdited([this] {
      dirty_ = true;
      if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
    });
    Fill();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *page = widget_;
  return S_OK;
}

HRESULT CGlimraPropPage::Deactivate() {
  delete widget_.data();
  return S_OK;
}

HRESULT CGlimraPropPage::GetTitle(BSTR* title) {
  if (!title) return E_POINTER;
  *title = SysAllocString(u"General");
  return *title ? S_OK : E_OUTOFMEMORY;
}

HRESULT CGlimraPropPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count && !objects) return E_POINTER;
  try {
    objects_.assign(objects, objects + count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (widget_) Fill();
  return S_OK;
}

HRESULT CGlimraPropPage::IsPageDirty() { return dirty_ ? S_OK : S_FALSE; }

void CGlimraPropPage::Fill() {
  for (const auto& object : objects_) {
    com::ComPtr<_DGlimra> ctrl;
    if (object && SUCCEEDED(object.As(&ctrl))) ctrl->get_TimerRate(&rate_);
  }
  widget_->SetRate(rate_);
  dirty_ = false;
}

HRESULT CGlimraPropPage::Apply() {
  if (!widget_) return S_OK;
  const auto rate = widget_->TakeRate();
  if (!rate) return E_INVALIDARG;
  rate_ = *rate;
  for (const auto& object : objects_) {
    com::ComPtr<_DGlimra> ctrl;
    if (object && SUCCEEDED(object.As(&ctrl))) ctrl->put_TimerRate(rate_);
  }
  dirty_ = false;
  return S_OK;
}

}  // namespace vek::glimra
