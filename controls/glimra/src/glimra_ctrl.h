#pragma once
// CGlimraCtrl: the control object. The frame index and timer state are
// GlimraCore's; the widget draws them and runs the timer.
#include <QPointer>

#include "com/server.h"
#include "glimra/glimra.h"
#include "glimra_core.h"
#include "property_stream.h"

class QWidget;

namespace vek::glimra {

class CGlimraCtrl final
    : public com::ComObject<CGlimraCtrl, _DGlimra, IPersistStreamInit, ISpecifyPropertyPages, IControlWidget> {
 public:
  CGlimraCtrl();
  ~CGlimraCtrl() override;

  // _DGlimra
  HRESULT get_TimerRate(LONG* rate) override;
  HRESULT put_TimerRate(LONG rate) override;
  HRESULT Reset() override;
  HRESULT Run() override;
  HRESULT Stop() override;
  HRESULT AboutBox() override;

  // IPersistStreamInit
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clear_dirty) override;
  HRESULT GetSizeMax(ULONGLONG* size) override;
  HRESULT InitNew() override;

  // ISpecifyPropertyPages
  HRESULT GetPages(CAUUID* pages) override;

  // IControlWidget
  HRESULT CreateWidget(QWidget* parent, QWidget** widget) override;

 private:
  GlimraCore core_;
  ULONG cx_ = kDefaultCx;
  ULONG cy_ = kDefaultCy;
  bool dirty_ = false;
  QPointer<QWidget> widget_;
};

}  // namespace vek::glimra
