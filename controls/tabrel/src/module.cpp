// The module's entry points: class objects of the control and its page, and
// their registration under HKEY_CLASSES_ROOT.
#include <string>

#include "com/registration.h"
#include "com/server.h"
#include "ctlcommon/module_registry.h"
#include "prop_page.h"
#include "registry/registry.h"
#include "tabrel/tabrel.h"
#include "tabrel_ctrl.h"

VEK_DEFINE_COM_MODULE()

namespace {

using vek::com::GuidToWString;
using vek::ctlcommon::DeleteClassesTree;
using vek::ctlcommon::ThisModulePath;
using vek::ctlcommon::WriteClassesString;

constexpr std::u16string_view kCtrlDescription = u"TabrelCtrl Class";
constexpr std::u16string_view kPageDescription = u"PropPage Class";
constexpr std::u16string_view kTypeLibHelp = u"Tabrel ActiveX Control module, version 1.0";
// The framework's default status bits plus "invisible at run time".
constexpr std::u16string_view kMiscStatus = u"132497";

// Pairs each CLSID with the function that creates its object. VEK_DEFINE_CLASS_OBJECTS takes this
// table, so a new class needs a row here as well as its registration below.
const vek::com::ClassEntry kClasses[] = {
    {CLSID_TabrelCtrl, &vek::com::CreateObject<vek::tabrel::CTabrelCtrl>},
    {CLSID_PropPage, &vek::com::CreateObject<vek::tabrel::CPropPage>},
};

// Built afresh for both registering and unregistering, so the two sides work from the same CLSID,
// ProgIDs and module path.
vek::com::ClassRegistration CtrlRegistration() {
  vek::com::ClassRegistration reg = vek::ctlcommon::ApartmentClass(
      CLSID_TabrelCtrl, kCtrlDescription, kTabrelProgIdVersioned, ThisModulePath());
  reg.version_independent_progid = kTabrelProgId;
  return reg;
}

// The page's version-independent ProgID carries CurVer only, so it is written here.
vek::com::ClassRegistration PageRegistration() {
  return vek::ctlcommon::ApartmentClass(CLSID_PropPage, kPageDescription,
                                        kTabrelPageProgIdVersioned, ThisModulePath());
}

// The class entry comes first, and if it fails none of the extra keys are written. Control and
// Insertable work as markers by being present under the CLSID, while MiscStatus\1 holds the status
// bits for aspect 1, which take precedence over the general MiscStatus value.
HRESULT RegisterCtrl() {
  if (HRESULT hr = vek::com::RegisterClassEntry(CtrlRegistration()); FAILED(hr)) return hr;
  const std::u16string base = u"CLSID\\" + GuidToWString(CLSID_TabrelCtrl);
  return vek::ctlcommon::WriteClassesDefaults({
      {base + u"\\Programmable", u""},
      {base + u"\\Control", u""},
      {base + u"\\Insertable", u""},
      {base + u"\\ToolboxBitmap32", vek::com::Utf8ToUtf16(ThisModulePath()) + u", 1"},
      {base + u"\\MiscStatus", u"0"},
      {base + u"\\MiscStatus\\1", std::u16string(kMiscStatus)},
      {base + u"\\TypeLib", GuidToWString(LIBID_TABRELLib)},
      {base + u"\\Version", u"1.0"},
  });
}

HRESULT RegisterPage() {
  if (HRESULT hr = vek::com::RegisterClassEntry(PageRegistration()); FAILED(hr)) return hr;
  const std::u16string vi(kTabrelPageProgId);
  if (HRESULT hr = WriteClassesString(u"CLSID\\" + GuidToWString(CLSID_PropPage) + u"\\Programmable", nullptr, u"");
      FAILED(hr))
    return hr;
  // The description goes on the key itself and CurVer beneath it names the versioned ProgID.
  // PageRegistration does not mention this key, so DllUnregisterServer has to delete it
  // separately.
  if (HRESULT hr = WriteClassesString(vi, nullptr, kPageDescription); FAILED(hr)) return hr;
  return WriteClassesString(vi + u"\\CurVer", nullptr, kTabrelPageProgIdVersioned);
}

// Used by both entry points: registering writes the 1.0 subkey, unregistering deletes the whole
// tree from here down.
std::u16string TypeLibKey() { return u"TypeLib\\" + GuidToWString(LIBID_TABRELLib); }

}  // namespace

VEK_DEFINE_CLASS_OBJECTS(kClasses)

extern "C" VEK_EXPORT HRESULT DllRegisterServer() {
  // The first failure ends the run and its HRESULT is returned; keys written by earlier steps stay
  // in place.
  if (HRESULT hr = WriteClassesString(TypeLibKey() + u"\\1.0", nullptr, kTypeLibHelp); FAILED(hr)) return hr;
  if (HRESULT hr = RegisterCtrl(); FAILED(hr)) return hr;
  return RegisterPage();
}

extern "C" VEK_EXPORT HRESULT DllUnregisterServer() {
  if (HRESULT hr = vek::com::UnregisterClassEntry(CtrlRegistration()); FAILED(hr)) return hr;
  if (HRESULT hr = vek::com::UnregisterClassEntry(PageRegistration()); FAILED(hr)) return hr;
  // The page's version-independent ProgID and the type library key were written outside the class
  // entries, so they are deleted as whole trees after both entries are gone.
  if (HRESULT hr = DeleteClassesTree(std::u16string(kTabrelPageProgId)); FAILED(hr)) return hr;
  return DeleteClassesTree(TypeLibKey());
}
