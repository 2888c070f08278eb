#pragma once
// A software module's entry in the IVI configuration store, described as data,
// and the one routine that writes it into (or removes it from) the master
// store. Each registering module brings its own tables.
#include <optional>
#include <span>
#include <string_view>

#include "com/hresult.h"

namespace vek::ivi {

struct PhysicalRangeEntry {
  std::u16string_view name;
  LONG min;
  LONG max;
};

struct PhysicalNameEntry {
  std::u16string_view name;
  std::u16string_view repCapName;
  std::span<const PhysicalRangeEntry> ranges;
};

struct PublishedApiEntry {
  std::u16string_view name;
  std::u16string_view type;
  LONG majorVersion;
  LONG minorVersion;
};

struct SoftwareModuleEntry {
  std::u16string_view name;
  std::u16string_view description;
  std::u16string_view prefix;
  std::u16string_view progId;
  // UTF-8; left as the store's default when absent.
  std::optional<std::string_view> modulePath64;
  std::u16string_view supportedInstrumentModels;
  std::span<const PhysicalNameEntry> physicalNames;
  // Shared with the store's global list: an API of the same name, type and
  // version already there is referenced, not added again.
  std::span<const PublishedApiEntry> publishedApis;
};

// Replaces any module of the entry's name with the entry (so registering twice
// leaves one module), or only removes it when registerModule is false; a module
// that is not there is nothing to remove. Published APIs stay in the store's
// global list either way. Failures come back as the HRESULT of the store call
// that failed. Callers need not have COM running on this thread.
HRESULT UpdateSoftwareModule(const SoftwareModuleEntry& entry, bool registerModule);

}  // namespace vek::ivi
