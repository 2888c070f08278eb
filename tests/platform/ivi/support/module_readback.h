#pragma once
// Reading a registered software module back from the configuration store, for
// the tests of the modules that register themselves there.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "com/comptr.h"
#include "com/hresult.h"
#include "ivi/iviconfig.h"

namespace vek::ivi::test {

// Calls one of a built module's exports (DllRegisterServer,
// DllUnregisterServer), as a registration tool does; E_FAIL when the module or
// the export is missing.
HRESULT CallModuleExport(const std::string& moduleFile, const char* name);

// The master store, read from its file.
vek::com::ComPtr<IIviConfigStore> LoadMasterStore();

// How many software modules of that name the store holds.
int CountModules(IIviConfigStore* store, std::string_view name);

struct PublishedApiRecord {
  std::string name;
  std::string type;
  LONG majorVersion = -1;
  LONG minorVersion = -1;
  bool operator==(const PublishedApiRecord&) const = default;
};

struct PhysicalRangeRecord {
  std::string name;
  LONG min = -1;
  LONG max = -1;
  bool operator==(const PhysicalRangeRecord&) const = default;
};

struct PhysicalNameRecord {
  std::string name;
  std::string repCapName;
  std::vector<PhysicalRangeRecord> ranges;
  bool operator==(const PhysicalNameRecord&) const = default;
};

struct SoftwareModuleRecord {
  std::string name;
  std::string description;
  std::string prefix;
  std::string progId;
  std::string modulePath64;
  std::string supportedInstrumentModels;
  std::vector<PhysicalNameRecord> physicalNames;
  std::vector<PublishedApiRecord> publishedApis;
};

// The entries of a published API list, in list order.
std::vector<PublishedApiRecord> PublishedApisOf(IIviPublishedAPIs* apis);
// The store's global published API list.
std::vector<PublishedApiRecord> StorePublishedApis(IIviConfigStore* store);

// The module of that name as the store holds it; nothing when the store has
// no such module.
std::optional<SoftwareModuleRecord> ReadModule(IIviConfigStore* store, std::u16string_view name);

std::ostream& operator<<(std::ostream& out, const PublishedApiRecord& api);
std::ostream& operator<<(std::ostream& out, const PhysicalRangeRecord& range);
std::ostream& operator<<(std::ostream& out, const PhysicalNameRecord& name);

}  // namespace vek::ivi::test
