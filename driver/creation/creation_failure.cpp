/*
 * Turns a failed creation of the instrument driver into a message that names the cause and the
 * repair. Causes are tried from the most basic up: an unusable state directory, a missing
 * registration, a registered module file that is gone, then whatever the COM error record says.
 * The first match returns, so the order of the tests decides which message the user sees.
 */
#include "quelmorvek/creation_failure.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "com/bstr.h"
#include "com/errorinfo.h"
#include "com/guid.h"
#include "quelmorvek/quelmorvek.h"
#include "registry/registry.h"
#include "sys/state.h"
#include "text/number_text.h"

namespace quvek {

namespace {

constexpr HRESULT kModuleNotFound = static_cast<HRESULT>(0x8007007Eu);  // ERROR_MOD_NOT_FOUND

// The module file the driver's class is registered with; empty when none.
std::string RegisteredModule() {
  const std::u16string key = u"CLSID\\" + vek::com::GuidToWString(CLSID_QuelmorVek) + u"\\InprocServer32";
  HKEY handle = nullptr;
  // A missing key is an ordinary case and gives an empty path, which the caller treats as no
  // module known.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return {};
  std::u16string path;
  DWORD type = 0;
  DWORD size = 0;
  // The first query passes no buffer and only learns the type and the size in bytes; the size
  // limit keeps a damaged entry from causing a large allocation.
  if (RegQueryValueExW(handle, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
      size > 0 && size < 65536) {
    path.resize(size / sizeof(char16_t));
    if (RegQueryValueExW(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path.data()), &size) != ERROR_SUCCESS)
      path.clear();
    // The second query may report fewer bytes than the first, so the text is cut to what was
    // really read. For example, 20 bytes are 10 UTF-16 units, and a stored terminator among them
    // is then stripped.
    path.resize(std::min<std::size_t>(path.size(), size / sizeof(char16_t)));
    while (!path.empty() && path.back() == u'\0') path.pop_back();
  }
  RegCloseKey(handle);
  return vek::com::Utf16ToUtf8(path);
}

}  // namespace

std::string DriverCreationFailure(HRESULT hr) {
  // The COM core says why a class could not be looked up (a registry file
  // that cannot be used, with its repair): that is the cause to show.
  const vek::com::ErrorRecord record = vek::com::TakeErrorInfo();
  // Nothing can be found in a state directory that cannot be made.
  if (std::string problem = vek::sys::StateDirProblem(); !problem.empty()) {
    // Capitalises the text so that it can open the sentence; the test above guarantees there is a
    // first character.
    problem[0] = 'T';
    return problem + "; so the instrument driver QuelmorVek cannot be looked up in it. Set " +
           std::string(vek::sys::kStateDirVariable) +
           " to a folder this user can write (or unset it), and register the driver there with vek-register "
           "(installed) or make run (source tree).";
  }
  std::string directory;
  // Finding the directory may throw, and this function must still give a message, so the text then
  // names the variable instead of a path.
  try {
    directory = vek::sys::StateDir().string();
  } catch (...) {
    directory = std::string("named by ") + vek::sys::kStateDirVariable;
  }
  const std::string how =
      "register it with vek-register (installed) or make run (source tree), as the same user and with the same " +
      std::string(vek::sys::kStateDirVariable) + " as this program";
  if (hr == REGDB_E_CLASSNOTREG)
    return "The instrument driver QuelmorVek is not registered in the state directory " + directory +
           ", so it cannot be created; " + how + ".";
  if (hr == kModuleNotFound) {
    const std::string module = RegisteredModule();
    std::error_code ec;
    // The same code can arise when the file exists but a library it needs does not, so the file is
    // checked before it is called missing. Otherwise the general messages below apply.
    if (!module.empty() && !std::filesystem::exists(module, ec))
      return "The instrument driver QuelmorVek is registered in the state directory " + directory +
             " with the module file " + module +
             ", which is not there (moved or deleted). Register the driver again from where the suite is now with "
             "vek-register (installed) or make run (source tree), which replaces the stale entry; if the suite was "
             "removed, remove its registrations too by deleting the folder " +
             (std::filesystem::path(directory) / "registry").string() + " (the programs' saved options go with it).";
  }
  std::string code;
  // The cast to unsigned gives the error's bit pattern, so a failure code shows as 8 hex digits
  // and not as a negative number.
  vek::text::AppendHex(code, static_cast<std::uint32_t>(hr), 8, true);
  // An error raised by the registry itself means the lookup failed, so this message must not claim
  // that the driver is registered, as the next one does.
  if (record.present && !record.description.empty() && record.source == u"Registry")
    return "The instrument driver QuelmorVek cannot be looked up in the state directory " + directory + " (error 0x" +
           code + "): " + vek::com::Utf16ToUtf8(record.description);
  if (record.present && !record.description.empty())
    return "The instrument driver QuelmorVek registered in the state directory " + directory +
           " could not be created (error 0x" + code + "): " + vek::com::Utf16ToUtf8(record.description);
  // With no description to show, the message falls back on the registration advice.
  return "The instrument driver QuelmorVek registered in the state directory " + directory +
         " could not be created (error 0x" + code + "); " + how + ".";
}

}  // namespace quvek
