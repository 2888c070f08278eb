// The module's entry points: class objects of the control and its page, and
// their registration under HKEY_CLASSES_ROOT.
#include <string>

#include "com/registration.h"
#include "com/server.h"
#include "ctlcommon/module_registry.h"
#include "glimra/glimra.h"
#include "glimra_ctrl.h"
#include "prop_page.h"
#include "registry/registry.h"

VEK_DEFINE_COM_MODULE()

namespace {

using vek::com::GuidToWString;
using vek::ctlcommon::DeleteClassesTree;
using vek::ctlcommon::ThisModulePath;
using vek::ctlcommon::WriteClassesString;

constexpr std::u16string_view kCtrlTypeName = u"Glimra Control";
constexpr std::u16string_view kPageTypeName = u"Glimra Property Page";
// Stored as the default value of the type library's version key, where it serves as the library's
// description.
constexpr std::u16string_view kTypeLibHelp = u"Glimra OLE Control module";
// Activate when visible, client site first, inside-out, no linking inside,
// recompose on resize.
constexpr std::u16string_view kMiscStatus = u"131473";

// Pairs each class id with the function that creates its object. A further class needs a row here
// and its own registration entry below.
const vek::com::ClassEntry kClasses[] = {
    {CLSID_Glimra, &vek::com::CreateObject<vek::glimra::CGlimraCtrl>},
    {CLSID_GlimraPropPage, &vek::com::CreateObject<vek::glimra::CGlimraPropPage>},
};

// Registering and unregistering both build the entry here, so they work from the same class id and
// ProgID.
vek::com::ClassRegistration CtrlRegistration() {
  return vek::ctlcommon::ApartmentClass(CLSID_Glimra, kCtrlTypeName, kGlimraProgId, ThisModulePath());
}

vek::com::ClassRegistration PageRegistration() {
  return vek::ctlcommon::ApartmentClass(CLSID_GlimraPropPage, kPageTypeName, kGlimraPageProgId,
                                        ThisModulePath());
}

// Not insertable: no "Insertable" key.
HRESULT RegisterCtrl() {
  if (HRESULT hr = vek::com::RegisterClassEntry(CtrlRegistration()); FAILED(hr)) return hr;
  const std::u16string base = u"CLSID\\" + GuidToWString(CLSID_Glimra);
  // These subkeys follow the class entry and describe the class as a control. Control counts by
  // its presence. MiscStatus itself holds 0, while its subkey 1 holds the flags for the content
  // aspect: 131072 + 256 + 128 + 16 + 1 = 131473.
  return vek::ctlcommon::WriteClassesDefaults({
      {base + u"\\Control", u""},
      {base + u"\\ToolboxBitmap32", vek::com::Utf8ToUtf16(ThisModulePath()) + u", 1"},
      {base + u"\\MiscStatus", u"0"},
      {base + u"\\MiscStatus\\1", std::u16string(kMiscStatus)},
      {base + u"\\TypeLib", GuidToWString(LIBID_GLIMRALib)},
      {base + u"\\Version", u"1.0"},
  });
}

// The key has no version in it: registration appends 1.0, while unregistration deletes from here
// down and so takes the version along.
std::u16string TypeLibKey() { return u"TypeLib\\" + GuidToWString(LIBID_GLIMRALib); }

}  // namespace

VEK_DEFINE_CLASS_OBJECTS(kClasses)

extern "C" VEK_EXPORT HRESULT DllRegisterServer() {
  // The return code tells the caller whether the type library or the class entries failed. What
  // was written before a failure stays.
  if (FAILED(WriteClassesString(TypeLibKey() + u"\\1.0", nullptr, kTypeLibHelp)))
    return SELFREG_E_TYPELIB;
  // The page is registered only once the control has succeeded.
  if (FAILED(RegisterCtrl()) || FAILED(vek::com::RegisterClassEntry(PageRegistration())))
    return SELFREG_E_CLASS;
  return S_OK;
}

extern "C" VEK_EXPORT HRESULT DllUnregisterServer() {
  // An absent type library key is no error here, so a repeated unregistration gets past this step.
  if (FAILED(DeleteClassesTree(TypeLibKey()))) return SELFREG_E_TYPELIB;
  if (FAILED(vek::com::UnregisterClassEntry(CtrlRegistration())) ||
      FAILED(vek::com::UnregisterClassEntry(PageRegistration())))
    return SELFREG_E_CLASS;
  return S_OK;
}
