/*
 * Creates and initialises the instrument driver through COM and turns failures into readable text.
 * COM must be initialised on the calling thread before CreateDriverRoot; DriverRegistrationProblem
 * sees to that itself with a CComUsage.
 */
#include "trellan/DriverAccess.h"

#include "appcommon/WideText.h"
#include "com/activation.h"
#include "com/errorinfo.h"
#include "quelmorvek/creation_failure.h"
#include "text/number_text.h"

namespace vek::trellan {

CComUsage::CComUsage() : m_Result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

CComUsage::~CComUsage() {
  // Each successful CoInitializeEx needs its own CoUninitialize, also when it returned S_FALSE
  // because COM was already running here. A failed one, such as RPC_E_CHANGED_MODE, must not be
  // balanced.
  if (SUCCEEDED(m_Result)) CoUninitialize();
}

HRESULT CreateDriverRoot(vek::com::ComPtr<IQuelmorVek>* root) {
  const HRESULT hr = vek::com::CreateInstance(CLSID_QuelmorVek, root, CLSCTX_ALL);
  if (SUCCEEDED(hr)) return hr;
  return vek::com::SetError(hr, GUID{}, u"Trellan", app::FromUtf8(quvek::DriverCreationFailure(hr)));
}

std::u16string DriverRegistrationProblem() {
  CComUsage com;
  vek::com::ComPtr<IClassFactory> factory;
  // Asks for the class object only, so the check creates no driver instance.
  const HRESULT hr = CoGetClassObject(CLSID_QuelmorVek, CLSCTX_ALL, nullptr, IidOf<IClassFactory>(),
                                      reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()));
  if (SUCCEEDED(hr)) return {};
  return app::FromUtf8(quvek::DriverCreationFailure(hr));
}

HRESULT InitializeDriver(IQuelmorVek* root, std::u16string_view resource) {
  return root->Initialize(vek::com::Bstr(resource), VARIANT_TRUE, VARIANT_FALSE, vek::com::Bstr(u""));
}

std::u16string TakeErrorText(HRESULT hr) { return ErrorText(hr, vek::com::TakeErrorInfo()); }

std::u16string ErrorText(HRESULT hr, const vek::com::ErrorRecord& record) {
  if (record.present && !record.description.empty()) return record.description;
  std::string text = "The instrument driver failed with error 0x";
  text::AppendHex(text, static_cast<std::uint32_t>(hr), 8, true);
  text += '.';
  return app::FromUtf8(text);
}

}  // namespace vek::trellan
