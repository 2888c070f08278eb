#pragma once
// The resource manager class ("VISA.GlobalRM"): resource search over the
// aliases, serial ports and usbtmc devices, and opening of sessions. It keeps
// no state; the alias file is read on every call.
#include "com/errorinfo.h"
#include "com/server.h"
#include "visa/visacom.h"

namespace vek::visa {

class ResourceManager final
    : public vek::com::ComObject<ResourceManager, IResourceManager, ISupportErrorInfo> {
 public:
  HRESULT FindRsrc(BSTR expr, SAFEARRAY** list) override;
  HRESULT Open(BSTR name, AccessMode mode, LONG open_timeout, BSTR options, IVisaSession** session) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
};

}  // namespace vek::visa
