#pragma once
// CGlimraPropPage: the General property page; it edits TimerRate of every
// bound object that offers _DGlimra.
#include <vector>

#include <QPointer>

#include "com/comptr.h"
#include "com/control.h"
#include "com/server.h"

namespace vek::glimra {

class PropPageWidget;

class CGlimraPropPage final : public com::ComObject<CGlimraPropPage, IPropertyPage> {
 public:
  ~CGlimraPropPage() override;

  HRESULT SetPageSite(IPropertyPageSite* site) override;
  HRESULT Activate(QWidget* parent, QWidget** page) override;
  HRESULT Deactivate() override;
  HRESULT GetTitle(BSTR* title) override;
  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT IsPageDirty() override;
  // E_INVALIDARG, with the page showing why, when the entry is not a rate.
  HRESULT Apply() override;

 private:
  void Fill();

  com::ComPtr<IPropertyPageSite> site_;
  std::vector<com::ComPtr<IUnknown>> objects_;
  QPointer<PropPageWidget> widget_;
  LONG rate_ = 0;  // the page's copy
  bool dirty_ = false;
};

}  // namespace vek::glimra
