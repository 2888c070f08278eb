/*
 * Carries error details beside an HRESULT, one object per thread. SetError fills a new error
 * object and puts it in the thread's slot; TakeErrorInfo moves it out again and flattens it into
 * an ErrorRecord. Reading empties the slot, so the details of one failure are delivered once and
 * do not attach to a later one.
 */
#include "com/errorinfo.h"

#include <mutex>

#include "com/server.h"

namespace {

// Creator and reader use the same object through two interfaces. Every accessor locks, because a
// reference to it may be handed to another thread.
class ErrorObject final : public vek::com::ComObject<ErrorObject, IErrorInfo, ICreateErrorInfo> {
 public:
  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_POINTER;
    std::lock_guard lock(mutex_);
    *guid = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return Give(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return Give(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return Give(help_file_, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (!out) return E_POINTER;
    std::lock_guard lock(mutex_);
    *out = help_context_;
    return S_OK;
  }
  HRESULT SetGUID(REFGUID guid) override {
    std::lock_guard lock(mutex_);
    guid_ = guid;
    return S_OK;
  }
  HRESULT SetSource(LPCWSTR text) override { return Take(source_, text); }
  HRESULT SetDescription(LPCWSTR text) override { return Take(description_, text); }
  HRESULT SetHelpFile(LPCWSTR text) override { return Take(help_file_, text); }
  HRESULT SetHelpContext(DWORD context) override {
    std::lock_guard lock(mutex_);
    help_context_ = context;
    return S_OK;
  }

 private:
  // Returns a new BSTR that the caller frees. An empty field still gives a non-null, zero-length
  // string, so null here means the allocation failed.
  HRESULT Give(const std::u16string& field, BSTR* out) {
    if (!out) return E_POINTER;
    std::lock_guard lock(mutex_);
    *out = vek::com::AllocBstr(field);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  // Keeps its own copy of the text; null empties the field.
  HRESULT Take(std::u16string& field, LPCWSTR text) {
    std::lock_guard lock(mutex_);
    field = text ? text : u"";
    return S_OK;
  }

  std::mutex mutex_;
  GUID guid_{};
  std::u16string source_, description_, help_file_;
  DWORD help_context_ = 0;
};

// The thread's current error object; released when the thread ends.
thread_local vek::com::ComPtr<IErrorInfo> t_error;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    // QueryInterface gives `out` its own reference before the temporary pointer goes away at the
    // end of the statement.
    return vek::com::MakeObject<ErrorObject>()->QueryInterface(IidOf<ICreateErrorInfo>(),
                                                               reinterpret_cast<void**>(out));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  // Affects the calling thread only; whatever its slot held before is replaced.
  t_error = info;
  return S_OK;
}

// Detach hands the slot's own reference to the caller, who must release it. A second call in a row
// gives null and S_FALSE.
HRESULT GetErrorInfo(ULONG, IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = t_error.Detach();
  return *info ? S_OK : S_FALSE;
}

namespace vek::com {

// Returns `hr` on every path, so a caller can set the details and return the code in one
// statement. If no error object can be created, the code still gets through without its text.
HRESULT SetError(HRESULT hr, REFGUID iid, std::u16string_view source,
                 std::u16string_view description) {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.ReleaseAndGetAddressOf()))) return hr;
  // The setters read up to a NUL, which a string_view need not have; these copies supply it.
  std::u16string s(source), d(description);
  create->SetGUID(iid);
  create->SetSource(s.c_str());
  create->SetDescription(d.c_str());
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create.As(&info))) SetErrorInfo(0, info.Get());
  return hr;
}

ErrorRecord TakeErrorInfo() {
  ErrorRecord record;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info) return record;
  // Says that an error object existed, even if its source and description turn out empty.
  record.present = true;
  info->GetGUID(&record.guid);
  Bstr source, description;
  info->GetSource(source.GetAddressOf());
  info->GetDescription(description.GetAddressOf());
  record.source = source.Str();
  record.description = description.Str();
  return record;
}

}  // namespace vek::com
