#pragma once
// The store's file: one XML document holding every collection of the store.
// References between objects are written as the referenced object's name and
// joined up again when the file is read.
#include <filesystem>
#include <string>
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

// The file's text for this content.
std::string StoreText(const StoreContent& content);

// Saves the text `ours` over the file while holding the store's lock file
// (`<file>.lock`, shared by every process). With `base` (the text of what was
// loaded from this file), the file is read again under the lock and what
// other processes saved since stays: only the items that `ours` added,
// changed or removed since `base` replace theirs. The file is replaced in one
// step (a temporary file renamed over it), so readers see the old or the new
// content, never a part. Throws ConfigError (E_IVICONFIG_WRITE_FAILED), also
// when the lock stays taken past the time-out, or E_IVICONFIG_DUPLICATE_NAME
// when another process added an item of a name this content added too; the
// file is then unchanged.
void WriteStoreText(const std::filesystem::path& file, const std::string* base, const std::string& ours);
void WriteStoreFile(const std::filesystem::path& file, const StoreContent& content);

}  // namespace vek::ivi
