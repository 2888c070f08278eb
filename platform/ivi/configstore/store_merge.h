#pragma once
// Saving a store over a file that another process saved since it was loaded:
// a three-way merge of the file's texts, by item name per collection
// (published APIs by name, version and type). Items this content added,
// changed or removed since it was loaded go over the file's; every other
// item stays as the file has it.
#include <optional>
#include <string>

namespace vek::ivi {

// The merged text; none when one of the texts is no store of the same form,
// or when both `ours` and `theirs` added an item of one name with different
// content (then named in `conflict`, e.g. HardwareAsset "Load1").
std::optional<std::string> MergeStoreTexts(const std::string& base, const std::string& ours,
                                           const std::string& theirs, std::string* conflict = nullptr);

}  // namespace vek::ivi
