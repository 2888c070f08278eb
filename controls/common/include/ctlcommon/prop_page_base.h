#pragma once
// CPropPageBase: what a control's General property page does whatever it
// edits: keep the site and the bound objects, build and drop its widget,
// report dirty to the site. The page class adds Fill (objects to widget) and
// Apply (widget to objects); its widget offers OnEdited(callback).
#include <new>
#include <vector>

#include <QApplication>
#include <QPointer>

#include "com/comptr.h"
#include "com/control.h"
#include "com/server.h"

namespace vek::ctlcommon {

template <class Page, class Widget>
class CPropPageBase : public com::ComObject<Page, IPropertyPage> {
 public:
  ~CPropPageBase() override { delete widget_.data(); }

  HRESULT SetPageSite(IPropertyPageSite* site) override {
    site_ = site;
    return S_OK;
  }

  HRESULT Activate(QWidget* parent, QWidget** page) override {
    if (!page) return E_POINTER;
    *page = nullptr;
    if (!qApp) return E_UNEXPECTED;
    try {
      delete widget_.data();
      widget_ = new Widget(parent);
      widget_->OnEdited([this] { SetDirty(true); });
      static_cast<Page*>(this)->Fill();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    *page = widget_;
    return S_OK;
  }

  HRESULT Deactivate() override {
    delete widget_.data();
    return S_OK;
  }

  HRESULT GetTitle(BSTR* title) override {
    if (!title) return E_POINTER;
    *title = SysAllocString(u"General");
    return *title ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT SetObjects(ULONG count, IUnknown** objects) override {
    if (count && !objects) return E_POINTER;
    try {
      objects_.assign(objects, objects + count);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    if (widget_) static_cast<Page*>(this)->Fill();
    return S_OK;
  }

  HRESULT IsPageDirty() override { return dirty_ ? S_OK : S_FALSE; }

 protected:
  void SetDirty(bool dirty) {
    dirty_ = dirty;
    if (dirty && site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
  }

  com::ComPtr<IPropertyPageSite> site_;
  std::vector<com::ComPtr<IUnknown>> objects_;
  QPointer<Widget> widget_;
  bool dirty_ = false;
};

}  // namespace vek::ctlcommon
