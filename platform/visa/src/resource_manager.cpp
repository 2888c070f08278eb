/*
 * Serves the two calls of the resource manager: searching for resource names and opening a session
 * on one. Both clear the caller's out pointer first, then work inside RunMember, turn the BSTR
 * into ASCII text and read the aliases before anything else. A search joins matching aliases and
 * matching devices into one array of strings, handed over only once it is complete. An open passes
 * the text and the aliases to SessionCore::Open and wraps the resulting core in a Session object.
 */
#include "resource_manager.h"

#include <algorithm>

#include "alias_cache.h"
#include "alias_file.h"
#include "com/variant.h"
#include "com_error.h"
#include "discovery.h"
#include "pattern.h"
#include "resolver.h"
#include "session.h"
#include "sys/state.h"

namespace vek::visa {
namespace {

// Resource names and expressions are ASCII; anything else cannot match.
bool ToAscii(BSTR text, std::string* out) {
  std::u16string_view view = vek::com::BstrView(text);
  out->clear();
  out->reserve(view.size());
  for (char16_t c : view) {
    // A BSTR is counted, so it can hold a zero in the middle; that is refused here like a
    // character above 0x7E, and out is then left partly filled.
    if (c == 0 || c > 0x7E) return false;
    out->push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace

HRESULT ResourceManager::FindRsrc(BSTR expr, SAFEARRAY** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  return RunMember(IResourceManager::kIid, [&] {
    std::string text;
    if (!ToAscii(expr, &text)) Fail(E_VISA_INV_EXPR);
    auto pattern = VisaPattern::Compile(text);
    if (!pattern) Fail(E_VISA_INV_EXPR);
    // Aliases first, then the devices present, each name once ignoring case.
    const AliasMatches aliases = CachedAliasMatches(sys::VisaAliasPath(), text, *pattern);
    const std::vector<std::string> devices = ListDevices(SystemRoots{});
    // found holds views, not copies: aliases and devices own the characters and must stay alive
    // until the last string is made.
    std::vector<std::string_view> found(aliases.matching->begin(), aliases.matching->end());
    for (std::string_view name : NewNames(aliases.all->index, devices))
      if (pattern->Matches(name)) found.push_back(name);
    // No match is reported as an error, so a successful call returns at least one name.
    if (found.empty()) Fail(E_VISA_RSRC_NFOUND);
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(found.size()));
    if (!array) Fail(E_VISA_ALLOC);
    // The strings go into the array as made, not copied once more.
    BSTR* items = nullptr;
    if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&items)))) {
      SafeArrayDestroy(array);
      Fail(E_VISA_ALLOC);
    }
    bool complete = true;
    for (std::size_t i = 0; i < found.size() && complete; ++i) {
      // Names are printable ASCII nearly always: widened in place.
      const std::string_view name = found[i];
      if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // A null source only reserves the space; one ASCII byte becomes one UTF-16 unit, so the
        // byte count is also the length needed.
        items[i] = SysAllocStringLen(nullptr, static_cast<UINT>(name.size()));
        if (items[i]) std::copy(name.begin(), name.end(), items[i]);
      } else {
        items[i] = vek::com::Bstr::FromUtf8(name).Detach();
      }
      complete = items[i] != nullptr;
    }
    // The access has to end before SafeArrayDestroy below, which refuses an array that is still
    // locked.
    SafeArrayUnaccessData(array);
    if (!complete) {
      SafeArrayDestroy(array);  // frees the strings made so far
      Fail(E_VISA_ALLOC);
    }
    *list = array;
  });
}

HRESULT ResourceManager::Open(BSTR name, AccessMode mode, LONG open_timeout, BSTR /*options*/,
                              IVisaSession** session) {
  if (!session) return E_POINTER;
  *session = nullptr;
  return RunMember(IResourceManager::kIid, [&] {
    std::string text;
    if (!ToAscii(name, &text))
      Fail(E_VISA_INV_RSRC_NAME, "Cannot open the resource: its name has characters other than printable ASCII");
    const std::filesystem::path alias_path = sys::VisaAliasPath();
    AliasFile aliases = ReadAliasFile(alias_path);
    std::unique_ptr<SessionCore> core;
    try {
      core = SessionCore::Open(text, mode, open_timeout, aliases.aliases);
    } catch (UnresolvedName& e) {
      // The error is caught by reference and rethrown with a bare throw, so the text added here
      // travels on in the same exception, still of its own type.
      AddAliasFileProblems(e, alias_path, aliases.problems);
      throw;
    }
    auto object = vek::com::MakeObject<Session>(std::move(core));
    HRESULT hr = object->QueryInterface(IVisaSession::kIid, reinterpret_cast<void**>(session));
    if (FAILED(hr)) Fail(E_VISA_SYSTEM_ERROR);
  });
}

HRESULT ResourceManager::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IResourceManager::kIid ? S_OK : S_FALSE;
}

}  // namespace vek::visa
