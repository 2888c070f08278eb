#pragma once
// The store's file: one XML document holding every collection of the store.
// References between objects are written as the referenced object's name and
// joined up again when the file is read.
#include <filesystem>
#include <vector>

#include "com/comptr.h"
#include "ivi/iviconfig.h"

namespace vek::ivi {

struct StoreContent {
  std::vector<vek::com::ComPtr<IIviPublishedAPI>> published_apis;
  std::vector<vek::com::ComPtr<IIviSoftwareModule>> software_modules;
  std::vector<vek::com::ComPtr<IIviHardwareAsset>> hardware_assets;
  std::vector<vek::com::ComPtr<IIviSession>> sessions;
  std::vector<vek::com::ComPtr<IIviLogicalName>> logical_names;
};

// A missing file gives an empty store. Throws ConfigError: E_IVICONFIG_READ_FAILED
// when the file cannot be read, E_IVICONFIG_CORRUPT_FILE when it is no store.
StoreContent ReadStoreFile(const std::filesystem::path& file);

// Replaces the file in one step (a temporary file renamed over it), so readers
// see the old or the new content, never a part. Throws ConfigError
// (E_IVICONFIG_WRITE_FAILED).
void WriteStoreFile(const std::filesystem::path& file, const StoreContent& content);

}  // namespace vek::ivi
