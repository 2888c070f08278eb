// A client's own instrument reads and writes (the C interface's raw I/O),
// through the session's step keeping and under its lock.
#include "objects/driver_root.h"

namespace {

const IID& kRawIoIid = IidOf<IQuelmorVekRawIo>();

}  // namespace

HRESULT CQuelmorVek::WriteInstrData(BSTR data) {
  static constexpr std::u16string_view kMethod = u"WriteInstrData";
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, kRawIoIid, kMethod);
  return GuardedCall(kRawIoIid, kMethod, [&] {
    CSessionLock lock(m_driverSession);
    m_instrumentIo.WriteRaw(data);
  });
}

HRESULT CQuelmorVek::ReadInstrData(LONG count, BSTR* data) {
  static constexpr std::u16string_view kMethod = u"ReadInstrData";
  if (!data) return ReportError(E_IVI_NULL_POINTER, kRawIoIid, kMethod);
  *data = nullptr;
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, kRawIoIid, kMethod);
  return GuardedCall(kRawIoIid, kMethod, [&] {
    CSessionLock lock(m_driverSession);
    *data = m_instrumentIo.ReadRaw(count).Detach();
  });
}
