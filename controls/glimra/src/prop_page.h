#pragma once
// CGlimraPropPage: the General property page; it edits TimerRate of every
// bound object that offers _DGlimra.
#include "ctlcommon/prop_page_base.h"
#include "prop_page_widget.h"

namespace vek::glimra {

class CGlimraPropPage final : public ctlcommon::CPropPageBase<CGlimraPropPage, PropPageWidget> {
 public:
  // E_INVALIDARG, with the page showing why, when the entry is not a rate.
  HRESULT Apply() override;
  void Fill();

 private:
  LONG rate_ = 0;  // the page's copy
};

}  // namespace vek::glimra
