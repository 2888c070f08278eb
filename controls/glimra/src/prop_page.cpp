/*
 * Carries TimerRate from the bound objects to the page's edit and back.
 */
#include "prop_page.h"

#include "glimra/glimra.h"

namespace vek::glimra {

void CGlimraPropPage::Fill() {
  for (const auto& object : objects_) {
    com::ComPtr<_DGlimra> ctrl;
    // With several objects, the last one that answers supplies the rate shown; Apply then gives
    // all of them the same rate.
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
