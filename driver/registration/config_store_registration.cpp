// The driver's software module in the IVI configuration store.
#include "registration/config_store_registration.h"

#include <string_view>

#include "ivi/software_module_entry.h"
#include "quelmorvek/quelmorvek.h"

namespace {

using vek::ivi::PhysicalNameEntry;
using vek::ivi::PhysicalRangeEntry;
using vek::ivi::PublishedApiEntry;
using vek::ivi::SoftwareModuleEntry;

constexpr std::u16string_view kModuleName = u"QuelmorVek";

constexpr PhysicalRangeEntry kChannelRanges[] = {{u"Range", 0, 15}};
constexpr PhysicalNameEntry kPhysicalNames[] = {{u"CH", u"Channel", kChannelRanges}};
// The C interface publishes an "IviDriver" 1.0 of its own type in the same
// store; this one is the driver's.
constexpr PublishedApiEntry kPublishedApis[] = {{u"IviDriver", u"IVI-COM", 1, 0}};

constexpr SoftwareModuleEntry kModule{
    .name = kModuleName,
    .description = u"Quelmor VEK6T Electronic Load IVI-COM driver",
    .prefix = kModuleName,
    .progId = kQuelmorVekProgId,
    .modulePath64 = std::nullopt,
    // Only the SCPI models: the store's clients are IVI class-compliant programs.
    .supportedInstrumentModels = u"VEK126T,VEK256T,VEK756T,VEK126TA,VEK506TA,VEK126TL,VEK256TL,VEK-20Q,VEK-40Q",
    .physicalNames = kPhysicalNames,
    .publishedApis = kPublishedApis,
};

}  // namespace

HRESULT RegisterWithConfigStore(bool registerModule) { return vek::ivi::UpdateSoftwareModule(kModule, registerModule); }
