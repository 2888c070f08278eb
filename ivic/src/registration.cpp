/*
 * Describes the module once, from constants plus the path of the running library, and passes that
 * description to the configuration store to be entered or removed. Both exported entry points run
 * through Register, differing only in the flag they pass. A failure is reported twice: as a line
 * on stderr for whoever runs the registration tool, and as the returned HRESULT with its COM error
 * record.
 */
#include "registration.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "com/bstr.h"
#include "com/errorinfo.h"
#include "com/registration.h"
#include "com/server.h"
#include "ivi/software_module_entry.h"

namespace quvek {
namespace {

using vek::ivi::PhysicalNameEntry;
using vek::ivi::PhysicalRangeEntry;
using vek::ivi::PublishedApiEntry;
using vek::ivi::SoftwareModuleEntry;

constexpr std::u16string_view kModuleName = u"quvek";
constexpr const char* kStoreFailure = "IviConfigServer.DLL is not properly installed or an older version.";

constexpr PhysicalRangeEntry kChannelRanges[] = {{u"Range", 0, 15}};
constexpr PhysicalNameEntry kPhysicalNames[] = {{u"CH", u"Channel", kChannelRanges}};
// The driver publishes an "IviDriver" 1.0 of type "IVI-COM" in the same store.
constexpr PublishedApiEntry kPublishedApis[] = {{u"IviDriver", u"IVI-C", 1, 0}};

SoftwareModuleEntry ModuleEntry(std::string_view modulePath) {
  return {
      .name = kModuleName,
      .description = u"Quelmor VEK-6T Electronic Load",
      .prefix = kModuleName,
      .progId = u"",  // an IVI-C module has none
      .modulePath64 = modulePath,
      .supportedInstrumentModels =
          u"VEK126T,VEK256T,VEK756T,VEK126TA,VEK506TA,VEK118T,VEK228T,VEK448T,VEK748T,VEK118TK,VEK228TK,VEK448TK,"
          u"VEK748TK",
      .physicalNames = kPhysicalNames,
      .publishedApis = kPublishedApis,
  };
}

// Never called: only its address matters. It lies inside this library, and Register hands it to
// ModulePathOf to get the path that goes into the store.
void ModuleAnchor() {}

HRESULT Register(bool registerModule) {
  const HRESULT hr = RegisterWithConfigStore(registerModule, vek::com::ModulePathOf(
                                                                 reinterpret_cast<const void*>(&ModuleAnchor)));
  if (FAILED(hr)) {
    // The store's absence is the cause only when its class is not
    // registered; otherwise the failing layer's words name file and repair.
    const vek::com::ErrorRecord record = vek::com::TakeErrorInfo();
    // Stays empty when the failing layer left no record; the message below then ends after the
    // code, without the colon.
    const std::string why = record.present ? vek::com::Utf16ToUtf8(record.description) : std::string();
    std::fprintf(stderr, "quvek_64 registration: %s (0x%08X)%s%s\n",
                 hr == REGDB_E_CLASSNOTREG ? kStoreFailure
                                           : "the C interface could not be entered in the IVI "
                                             "configuration store",
                 static_cast<unsigned>(hr), why.empty() ? "" : ": ", why.c_str());
    // TakeErrorInfo was used to read the record for the message, so it is set again for the caller
    // of the entry point, who may want the same details.
    if (record.present) vek::com::SetError(hr, record.guid, record.source, record.description);
  }
  return hr;
}

}  // namespace

HRESULT RegisterWithConfigStore(bool registerModule, const std::string& modulePath) {
  return vek::ivi::UpdateSoftwareModule(ModuleEntry(modulePath), registerModule);
}

}  // namespace quvek

extern "C" VEK_EXPORT HRESULT DllRegisterServer() { return quvek::Register(true); }

extern "C" VEK_EXPORT HRESULT DllUnregisterServer() { return quvek::Register(false); }
