#pragma once
// The control's one connection point: IPropertyNotifySink sinks told of each
// property change.
#include <vector>

#include "com/comptr.h"
#include "com/control.h"
#include "com/server.h"

namespace vek::tabrel {

class PropertyNotifyPoint final : public com::ComObject<PropertyNotifyPoint, IConnectionPoint> {
 public:
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;

  // Tells every sink; a sink may unadvise while being told.
  void FireOnChanged(DISPID dispid);

 private:
  struct Connection {
    DWORD cookie;
    com::ComPtr<IPropertyNotifySink> sink;
  };
  std::vector<Connection> connections_;
  DWORD next_cookie_ = 1;
};

}  // namespace vek::tabrel
