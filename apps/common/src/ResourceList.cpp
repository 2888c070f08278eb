/*
 * Asks a VISA resource manager, created through COM, for the resources matching the instrument
 * pattern, and puts into words why none can be listed. SearchInstrumentResources does the whole
 * round for a caller without a manager: enter COM, create, search, release, leave.
 * FindInstrumentResources is the search step alone, for a caller that holds a manager. Both give
 * an empty list on failure, so the reason comes separately from ResourceSearchProblem, which tries
 * the creation again.
 */
#include "appcommon/ResourceList.h"

#include <algorithm>
#include <new>

#include "appcommon/WideText.h"
#include "com/activation.h"
#include "com/errorinfo.h"
#include "sys/state.h"

namespace vek::app {
namespace {

// Folds only a to z, so names that differ in nothing but ASCII case count as equal and the stable
// sort leaves them in the order found.
bool LessNoCase(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return AsciiUpper(x) < AsciiUpper(y); });
}

// Copies the array's strings out; the array is the caller's to destroy.
std::vector<std::u16string> ReadStrings(SAFEARRAY* list) {
  std::vector<std::u16string> out;
  VARTYPE type = VT_EMPTY;
  LONG lower = 0;
  LONG upper = -1;
  // Elements are fetched as BSTR with a single index, so an array of another shape or element type
  // yields an empty list.
  if (SafeArrayGetDim(list) != 1 || FAILED(SafeArrayGetVartype(list, &type)) || type != VT_BSTR ||
      FAILED(SafeArrayGetLBound(list, 1, &lower)) || FAILED(SafeArrayGetUBound(list, 1, &upper)))
    return out;
  // Both bounds are inclusive; an empty array has its upper bound one below the lower, and the
  // loop does not run.
  for (LONG i = lower; i <= upper; ++i) {
    vek::com::Bstr name;
    if (SUCCEEDED(SafeArrayGetElement(list, &i, name.GetAddressOf()))) out.push_back(name.Str());
  }
  return out;
}

}  // namespace

HRESULT CreateResourceManager(vek::com::ComPtr<IResourceManager>* manager) {
  return vek::com::CreateInstance(kVisaGlobalRMProgId, manager, CLSCTX_ALL);
}

std::vector<std::u16string> FindInstrumentResources(IResourceManager* manager) {
  std::vector<std::u16string> resources;
  if (!manager) return resources;
  SAFEARRAY* list = nullptr;
  const HRESULT hr = manager->FindRsrc(vek::com::Bstr(kInstrumentPattern), &list);
  SetErrorInfo(0, nullptr);  // no match is no message
  if (FAILED(hr) || !list) {
    if (list) SafeArrayDestroy(list);
    return resources;
  }
  try {
    resources = ReadStrings(list);
  } catch (const std::bad_alloc&) {
    resources.clear();
  }
  // Reached after the catch as well, so the array is freed even when copying ran out of memory.
  SafeArrayDestroy(list);
  std::stable_sort(resources.begin(), resources.end(), LessNoCase);
  return resources;
}

std::vector<std::u16string> SearchInstrumentResources() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::vector<std::u16string> resources;
  vek::com::ComPtr<IResourceManager> manager;
  if (SUCCEEDED(CreateResourceManager(&manager)))
    resources = FindInstrumentResources(manager.Get());
  else
    SetErrorInfo(0, nullptr);
  // The manager must be released while COM is still initialized; left to its destructor, the
  // release would come after CoUninitialize.
  manager.Reset();
  // Only a successful CoInitializeEx, S_FALSE included, has to be balanced. On a thread already in
  // another apartment mode it fails and must not be undone here.
  if (SUCCEEDED(com)) CoUninitialize();
  return resources;
}

std::u16string ResourceSearchProblem() {
  if (std::string problem = sys::StateDirProblem(); !problem.empty()) {
    problem[0] = 'T';
    return FromUtf8(problem + "; so no instrument can be listed or reached. Set " + sys::kStateDirVariable +
                    " to a folder this user can write (or unset it), and register the components there with "
                    "vek-register (installed) or make run (source tree).");
  }
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  vek::com::ComPtr<IResourceManager> manager;
  const HRESULT created = CreateResourceManager(&manager);
  // Taken before the manager is released and COM is left, since later calls could replace the
  // thread's error record.
  const vek::com::ErrorRecord record = vek::com::TakeErrorInfo();
  manager.Reset();
  if (SUCCEEDED(com)) CoUninitialize();
  if (SUCCEEDED(created)) return {};
  // A registry that cannot be used says so itself, with its repair.
  if (record.present && !record.description.empty()) return record.description;
  std::string directory;
  try {
    directory = sys::StateDir().string();
  } catch (...) {
    directory = std::string("named by ") + sys::kStateDirVariable;
  }
  return FromUtf8("The VISA library is not registered in the state directory " + directory +
                  ", so no instrument can be listed or reached. Register the components with vek-register "
                  "(installed) or make run (source tree), as the same user and with the same " +
                  std::string(sys::kStateDirVariable) + " as this program.");
}

// Gives the first match in list order, or -1. An empty stored name is turned away first because it
// would be a prefix of every entry.
int FindResourceByPrefix(const std::vector<std::u16string>& resources, std::u16string_view stored) {
  if (stored.empty()) return -1;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const std::u16string_view name = resources[i];
    if (name.size() >= stored.size() && EqualsNoCase(name.substr(0, stored.size()), stored)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace vek::app
