#pragma once
// Key and value operations on a key's sides: one hive for a plain key, the
// user's and the machine's Classes for the merged view (user first for reads,
// writes where the key lives, new keys in the machine hive when it is
// writable, otherwise in the user's).
#include <string>
#include <string_view>

#include "key_handle.h"

namespace vek::registry::detail {

LONG OpenKey(const HKEY__& parent, const Components& path, REGSAM sam, KeyRef* child);
LONG CreateKey(const HKEY__& parent, const Components& path, REGSAM sam, KeyRef* child,
               bool* created);
LONG QueryValue(const HKEY__& key, std::u16string_view name, const ValueSink& sink);
LONG SetValue(const HKEY__& key, std::u16string_view name, DWORD type, const BYTE* data,
              DWORD size);
LONG DeleteValue(const HKEY__& key, std::u16string_view name);
// Deletes the key at `path` (empty: `key` itself) when it has no sub-keys.
LONG DeleteKey(const HKEY__& key, const Components& path);
// Deletes the key at `path` and everything below; an empty path empties `key`.
LONG DeleteTree(const HKEY__& key, const Components& path);
// The name at `index` in the merged, case-insensitively sorted sub-key list.
LONG EnumKey(HKEY__& key, DWORD index, std::u16string* name);
// The value at `index` (user values first, then machine values not shadowed);
// `name` is set before `sink` runs.
LONG EnumValue(HKEY__& key, DWORD index, std::u16string* name, const ValueSink& sink);

}  // namespace vek::registry::detail
