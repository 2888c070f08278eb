#pragma once
// CPropPage: the General property page of the control. It edits Branch,
// Vendor and AppName of every bound object that offers ITabrelCtrl.
#include "ctlcommon/prop_page_base.h"
#include "prop_page_widget.h"

namespace vek::tabrel {

class CPropPage final : public ctlcommon::CPropPageBase<CPropPage, PropPageWidget> {
 public:
  HRESULT Apply() override;
  void Fill();
};

}  // namespace vek::tabrel
