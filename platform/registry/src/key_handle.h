#pragma once
// What an HKEY points to, the table of live handles and the predefined roots.
//
// A handle names its key in one or two hives ("sides"). A plain key has one
// side. HKEY_CLASSES_ROOT and keys opened below it are the merged view of
// HKCU\Software\Classes (side 0) over HKLM\Software\Classes (side 1); a side
// where the key did not exist when the handle was opened has id 0.
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hive.h"
#include "registry/registry.h"

namespace vek::registry::detail {

struct Side {
  std::shared_ptr<Hive> hive;  // null: the hive cannot be opened
  KeyId id = 0;                // 0: the key is not in this hive
};

// Names of a key's sub-keys or values as one enumeration saw them. Kept while
// a caller walks the indices upwards, so a merged list is built once.
struct EnumSnapshot {
  bool valid = false;
  DWORD last_index = 0;
  std::vector<std::u16string> names;
  std::vector<int> sides;           // values: the side each name was found in
  std::array<Side, 2> resolved;     // values: the sides as they were looked up
};

// The merged view's place in each hive: Software\Classes.
const Components& ClassesPrefix();

// Access rights with the generic rights mapped onto key rights.
REGSAM NormaliseAccess(REGSAM sam);

}  // namespace vek::registry::detail

struct HKEY__ {
  bool classes = false;
  int side_count = 1;
  std::array<vek::registry::detail::Side, 2> sides;
  vek::registry::detail::Components classes_path;  // merged view: path below Software\Classes
  REGSAM sam = KEY_ALL_ACCESS;

  std::mutex enum_mutex;
  vek::registry::detail::EnumSnapshot subkeys;
  vek::registry::detail::EnumSnapshot values;
};

namespace vek::registry::detail {

using KeyRef = std::shared_ptr<HKEY__>;

bool IsPredefined(HKEY key);
// The key behind a handle: a predefined root resolved in the current state
// directory, or a live handle. ERROR_INVALID_HANDLE for anything else
// (closed, never opened, (HKEY)-1).
LONG Resolve(HKEY key, KeyRef* ref);
// Makes a handle for the caller.
HKEY Register(KeyRef ref);
// Closes a handle; false when it is not live.
bool Unregister(HKEY key);

}  // namespace vek::registry::detail
