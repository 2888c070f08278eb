/*
 * Joins the COM interfaces to the core, the property stream and the widget. Interface calls change
 * the core, which passes Run and Stop on to the widget if there is one. Without a widget the core
 * just keeps the state, and a widget created later picks it up. The dirty flag follows the
 * persisted properties only, so stepping, Run and Stop leave it alone.
 */
#include "glimra_ctrl.h"

#include <QApplication>

#include "about_dlg.h"
#include "com/errorinfo.h"
#include "frame_table.h"
#include "glimra_widget.h"

namespace vek::glimra {

CGlimraCtrl::CGlimraCtrl() : core_(kFrameCount) {}

CGlimraCtrl::~CGlimraCtrl() {
  // Stops the timer with the widget, before the core it steps goes.
  core_.Stop();
  delete widget_.data();
}

HRESULT CGlimraCtrl::get_TimerRate(LONG* rate) {
  if (!rate) return E_POINTER;
  *rate = core_.TimerRate();
  return S_OK;
}

HRESULT CGlimraCtrl::put_TimerRate(LONG rate) {
  if (!core_.SetTimerRate(rate))
    return com::SetError(E_INVALIDARG, _DGlimra::kIid, u"GLIMRA.GlimraCtrl.1",
                         u"TimerRate must lie between 0 and 65535 milliseconds.");
  dirty_ = true;
  return S_OK;
}

HRESULT CGlimraCtrl::Reset() {
  core_.Reset();
  return S_OK;
}

HRESULT CGlimraCtrl::Run() {
  core_.Run();
  return S_OK;
}

HRESULT CGlimraCtrl::Stop() {
  core_.Stop();
  return S_OK;
}

HRESULT CGlimraCtrl::AboutBox() {
  if (!qApp) return S_OK;  // no user interface in this process
  CGlimraAboutDlg dialog(QApplication::activeWindow());
  dialog.exec();
  return S_OK;
}

HRESULT CGlimraCtrl::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_Glimra;
  return S_OK;
}

HRESULT CGlimraCtrl::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT CGlimraCtrl::Load(IStream* stream) {
  PersistedProperties p;
  if (HRESULT hr = LoadProperties(stream, &p); FAILED(hr)) return hr;
  cx_ = p.cx;
  cy_ = p.cy;
  // LoadProperties lets only a valid rate through, so this cannot be refused. A running timer
  // keeps its period until the next Run.
  core_.SetTimerRate(p.timer_rate);
  dirty_ = false;
  return S_OK;
}

HRESULT CGlimraCtrl::Save(IStream* stream, BOOL clear_dirty) {
  const HRESULT hr = SaveProperties(stream, {cx_, cy_, core_.TimerRate()});
  // A failed write leaves the control dirty, so its changes still count as unsaved.
  if (SUCCEEDED(hr) && clear_dirty) dirty_ = false;
  return hr;
}

HRESULT CGlimraCtrl::GetSizeMax(ULONGLONG* size) {
  if (!size) return E_POINTER;
  *size = kSavedSize;
  return S_OK;
}

HRESULT CGlimraCtrl::InitNew() {
  // The persisted properties take their defaults.
  core_.SetTimerRate(kDefaultTimerRate);
  cx_ = kDefaultCx;
  cy_ = kDefaultCy;
  dirty_ = false;
  return S_OK;
}

HRESULT CGlimraCtrl::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  // The count stays 0 until the array exists, so a failed allocation leaves an empty result. The
  // caller frees the array with CoTaskMemFree.
  pages->cElems = 0;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  pages->pElems[0] = CLSID_GlimraPropPage;
  pages->cElems = 1;
  return S_OK;
}

HRESULT CGlimraCtrl::CreateWidget(QWidget* parent, QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = nullptr;
  if (!qApp) return E_UNEXPECTED;
  try {
    // The old widget must go before the new one is built: its destructor clears the core's
    // listener, and in the reverse order it would clear the one the new widget had just set. If
    // the parent has already deleted the widget, the QPointer is null and the delete does nothing.
    delete widget_.data();
    widget_ = new GlimraWidget(&core_, parent);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *widget = widget_;
  return S_OK;
}

}  // namespace vek::glimra
