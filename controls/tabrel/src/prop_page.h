#pragma once
// CPropPage: the General property page of the control. It edits Branch,
// Vendor and AppName of every bound object that offers ITabrelCtrl.
#include <vector>

#include <QPointer>

#include "com/comptr.h"
#include "com/control.h"
#include "com/server.h"

namespace vek::tabrel {

class PropPageWidget;

class CPropPage final : public com::ComObject<CPropPage, IPropertyPage> {
 public:
  ~CPropPage() override;

  HRESULT SetPageSite(IPropertyPageSite* site) override;
  HRESULT Activate(QWidget* parent, QWidget** page) override;
  HRESULT Deactivate() override;
  HRESULT GetTitle(BSTR* title) override;
  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT IsPageDirty() override;
  HRESULT Apply() override;

 private:
  void Fill();
  void SetDirty(bool dirty);

  com::ComPtr<IPropertyPageSite> site_;
  std::vector<com::ComPtr<IUnknown>> objects_;
  QPointer<PropPageWidget> widget_;
  bool dirty_ = false;
};

}  // namespace vek::tabrel
