#include "items.h"

namespace vek::ivi {

ApiIdentity IdentityOf(IIviPublishedAPI* api) {
  ApiIdentity id;
  vek::com::Bstr text;
  Check(api->get_Name(text.GetAddressOf()), u"Reading the name of a published API");
  id.name = text.Str();
  Check(api->get_MajorVersion(&id.major), u"Reading the version of a published API");
  Check(api->get_MinorVersion(&id.minor), u"Reading the version of a published API");
  Check(api->get_Type(text.GetAddressOf()), u"Reading the type of a published API");
  id.type = text.Str();
  return id;
}

HRESULT LogicalName::get_Session(IIviSession** pVal) {
  return Guard(IIviLogicalName::kIid, [&] {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::lock_guard guard(lock_);
    if (!session_.Get()) {
      std::u16string name = session_.Name();
      Fail(E_IVICONFIG_NOT_FOUND, name.empty() ? u"The logical name " + Quoted(name_) + u" has no session."
                                               : u"The session " + Quoted(name) + u" of the logical name " +
                                                     Quoted(name_) + u" is not in the store.");
    }
    return session_.Get().CopyTo(pVal);
  });
}

HRESULT LogicalName::putref_Session(IIviSession* newVal) {
  return Guard(IIviLogicalName::kIid, [&] {
    vek::com::ComPtr<IIviSession> held(newVal);
    std::u16string name = newVal ? NameOf(newVal) : std::u16string();
    std::lock_guard guard(lock_);
    session_.Set(std::move(held), std::move(name));
    return S_OK;
  });
}

HRESULT LogicalName::get_SessionName(BSTR* pVal) {
  return Guard(IIviLogicalName::kIid, [&] {
    if (!pVal) return E_POINTER;
    std::lock_guard guard(lock_);
    *pVal = vek::com::AllocBstr(session_.Name());
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}

}  // namespace vek::ivi
