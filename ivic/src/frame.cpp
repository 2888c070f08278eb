/*
 * Turns failed driver calls into ComError exceptions and status codes, and finds a channel by name
 * through the root's inputs collection.
 */
#include "frame.h"

#include "com/errorinfo.h"
#include "ivi/ivisession.h"
#include "text.h"

namespace quvek {

ComError::ComError(HRESULT code, const vek::com::ErrorRecord& record) : hr(code) {
  if (record.present) description = vek::com::Utf16ToUtf8(record.description);
}

void Fail(HRESULT hr) { throw ComError{hr, std::nullopt}; }

ViStatus RecordComError(ViSession handle, const ComError& error) {
  const ViStatus status = HResultToViStatus(error.hr);
  // A missing description goes to the session library as VI_NULL, while an empty one goes as an
  // empty string.
  IviSession_SetError(handle, status, error.description ? error.description->c_str() : VI_NULL);
  return status;
}

vek::com::ComPtr<IQuelmorVekInput> Channel(IQuelmorVek* root, const ViChar* channelName) {
  const vek::com::Bstr name = Utf8ToBstr(channelName);
  auto inputs = Fetch(root, &IQuelmorVek::get_Inputs);
  return Fetch(inputs.Get(), &IQuelmorVekInputs::get_Item, name.Get());
}

}  // namespace quvek
