/*
 * Keeps the sinks in a list, each under a numeric cookie. Advise adds an entry and hands out its
 * cookie, Unadvise removes the entry by that cookie, and FireOnChanged calls the sinks.
 */
#include "connection_point.h"

#include <algorithm>

namespace vek::tabrel {

HRESULT PropertyNotifyPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = IPropertyNotifySink::kIid;
  return S_OK;
}

HRESULT PropertyNotifyPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  com::ComPtr<IPropertyNotifySink> notify;
  if (FAILED(sink->QueryInterface(IID_PPV_ARGS(notify.ReleaseAndGetAddressOf()))))
    return CONNECT_E_CANNOTCONNECT;
  try {
    // The counter moves on only after the push succeeds, so running out of memory leaves both it
    // and the caller's zero cookie unchanged.
    connections_.push_back({next_cookie_, notify});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *cookie = next_cookie_++;
  return S_OK;
}

HRESULT PropertyNotifyPoint::Unadvise(DWORD cookie) {
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [cookie](const Connection& c) { return c.cookie == cookie; });
  if (it == connections_.end()) return CONNECT_E_NOCONNECTION;
  connections_.erase(it);
  return S_OK;
}

void PropertyNotifyPoint::FireOnChanged(DISPID dispid) {
  std::vector<Connection> sinks;
  try {
    // Looping over a copy keeps the iteration valid when a sink calls Unadvise from OnChanged.
    sinks = connections_;
  } catch (const std::bad_alloc&) {
    return;
  }
  for (const auto& c : sinks) c.sink->OnChanged(dispid);
}

}  // namespace vek::tabrel
