#include "key_ops.h"

#include <algorithm>
#include <set>

#include "hive_cache.h"
#include "text.h"

namespace vek::registry::detail {
namespace {

// Where a key lies in one hive: a start key and a path below it.
struct Location {
  std::shared_ptr<Hive> hive;
  KeyId start = 0;
  Components path;
  bool by_id = false;  // start is the parent's own key (not the hive's root)
};

Components Join(const Components& a, const Components& b) {
  Components joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

// The place of `path` below `key` in side `index`. A side where the parent
// itself was missing is searched from the hive's Classes (merged view only).
bool Locate(const HKEY__& key, int index, const Components& path, Location* location) {
  const Side& side = key.sides[index];
  location->hive = side.hive;
  if (!location->hive) return false;
  if (side.id != 0) {
    location->start = side.id;
    location->path = path;
    location->by_id = true;
    return true;
  }
  if (!key.classes) return false;
  location->start = Hive::kRootId;
  location->path = Join(Join(ClassesPrefix(), key.classes_path), path);
  location->by_id = false;
  return true;
}

// Finds the key at `path` below `key` in every side. Returns ERROR_SUCCESS
// when it exists somewhere, else ERROR_FILE_NOT_FOUND, or ERROR_KEY_DELETED
// when the parent itself is gone from every hive that held it.
LONG FindSides(const HKEY__& key, const Components& path, std::array<Side, 2>* found) {
  bool any = false;
  bool parent_alive = false;
  bool parent_held = false;
  for (int i = 0; i < key.side_count; ++i) {
    (*found)[i] = Side{};
    Location location;
    if (!Locate(key, i, path, &location)) continue;
    (*found)[i].hive = location.hive;
    KeyId id = 0;
    LONG rc = location.hive->Walk(location.start, location.path, &id);
    if (location.by_id) parent_held = true;
    if (rc == ERROR_SUCCESS) {
      (*found)[i].id = id;
      any = parent_alive = true;
    } else if (rc == ERROR_FILE_NOT_FOUND) {
      if (location.by_id) parent_alive = true;
    } else if (rc != ERROR_KEY_DELETED) {
      return rc;
    }
  }
  if (any) return ERROR_SUCCESS;
  return (parent_held && !parent_alive) ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
}

// The key's sides for an operation, in this process's connections. In the
// merged view a side where the key was missing at open is looked up again, so
// a key that appeared there since (e.g. made through another handle) counts.
std::array<Side, 2> LiveSides(const HKEY__& key) {
  std::array<Side, 2> live;
  for (int i = 0; i < key.side_count; ++i) {
    live[i].hive = key.sides[i].hive;
    live[i].id = key.sides[i].id;
    if (!live[i].hive || live[i].id != 0 || !key.classes) continue;
    KeyId id = 0;
    if (live[i].hive->Walk(Hive::kRootId, Join(ClassesPrefix(), key.classes_path), &id) ==
        ERROR_SUCCESS)
      live[i].id = id;
  }
  return live;
}

KeyRef MakeChild(const HKEY__& parent, const Components& path, const std::array<Side, 2>& sides,
                 REGSAM sam) {
  auto child = std::make_shared<HKEY__>();
  child->classes = parent.classes;
  child->side_count = parent.side_count;
  child->sides = sides;
  if (parent.classes) child->classes_path = Join(parent.classes_path, path);
  child->sam = NormaliseAccess(sam);
  return child;
}

// Combines per-side results of an operation that looks for one thing:
// missing anywhere alive beats deleted.
struct Outcome {
  bool missing = false;
  bool deleted = false;
  LONG Result() const {
    if (missing) return ERROR_FILE_NOT_FOUND;
    return deleted ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
  }
  bool Note(LONG rc) {
    if (rc == ERROR_FILE_NOT_FOUND) return missing = true;
    if (rc == ERROR_KEY_DELETED) return deleted = true;
    return false;
  }
};

// A deletion touches every hive that holds the key, so checks come first:
// sub-keys anywhere, or a holder that may not be changed, refuse it whole.
LONG CheckDeletable(const std::array<Side, 2>& found, int count, bool need_no_subkeys) {
  for (int i = 0; i < count; ++i) {
    const Side& side = found[i];
    if (!side.hive || side.id == 0) continue;
    if (!side.hive->Writable()) return ERROR_ACCESS_DENIED;
    if (need_no_subkeys) {
      bool has = false;
      if (LONG rc = side.hive->HasSubkeys(side.id, &has); rc != ERROR_SUCCESS) return rc;
      if (has) return ERROR_ACCESS_DENIED;
    }
  }
  return ERROR_SUCCESS;
}

// Lists names (sub-keys or values, through `list`) in every side of `live`
// that holds the key and hands each side's list to `take(side index, names)`.
// A side where the key is missing or gone is skipped; ERROR_KEY_DELETED when
// none could be listed because the key is gone.
template <class Take>
LONG ListSides(const HKEY__& key, const std::array<Side, 2>& live,
               LONG (Hive::*list)(KeyId, std::vector<std::u16string>*), Take&& take) {
  Outcome outcome;
  bool listed = false;
  for (int i = 0; i < key.side_count; ++i) {
    const Side& side = live[i];
    if (!side.hive || side.id == 0) continue;
    std::vector<std::u16string> names;
    LONG result = (side.hive.get()->*list)(side.id, &names);
    if (result != ERROR_SUCCESS) {
      if (outcome.Note(result)) continue;
      return result;
    }
    listed = true;
    take(i, names);
  }
  return (!listed && outcome.deleted) ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

LONG RebuildKeys(HKEY__& key) {
  struct Entry {
    std::string fold;
    std::u16string name;
  };
  std::vector<Entry> entries;
  LONG rc = ListSides(key, LiveSides(key), &Hive::ListSubkeys,
                      [&](int, std::vector<std::u16string>& names) {
                        for (auto& name : names) entries.push_back({FoldedBytes(name), std::move(name)});
                      });
  if (rc != ERROR_SUCCESS) return rc;
  // User names come first, so a stable sort keeps them ahead of machine
  // duplicates, which then drop out.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.fold < b.fold; });
  key.subkeys.names.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && entries[i].fold == entries[i - 1].fold) continue;
    key.subkeys.names.push_back(std::move(entries[i].name));
  }
  key.subkeys.valid = true;
  return ERROR_SUCCESS;
}

LONG RebuildValues(HKEY__& key) {
  key.values.names.clear();
  key.values.sides.clear();
  std::set<std::string> seen;
  const std::array<Side, 2> live = LiveSides(key);
  LONG rc = ListSides(key, live, &Hive::ListValues, [&](int side, std::vector<std::u16string>& names) {
    for (auto& name : names) {
      if (!seen.insert(FoldedBytes(name)).second) continue;
      key.values.names.push_back(std::move(name));
      key.values.sides.push_back(side);
    }
  });
  if (rc != ERROR_SUCCESS) return rc;
  key.values.resolved = live;
  key.values.valid = true;
  return ERROR_SUCCESS;
}

// Walking indices upwards (or repeating one after ERROR_MORE_DATA) reuses the
// snapshot; index 0 or a jump starts a new one.
bool Reusable(const EnumSnapshot& snapshot, DWORD index) {
  return snapshot.valid && index > 0 &&
         (index == snapshot.last_index || index == snapshot.last_index + 1);
}

}  // namespace

LONG OpenKey(const HKEY__& parent, const Components& path, REGSAM sam, KeyRef* child) {
  std::array<Side, 2> found;
  if (LONG rc = FindSides(parent, path, &found); rc != ERROR_SUCCESS) return rc;
  *child = MakeChild(parent, path, found, sam);
  return ERROR_SUCCESS;
}

LONG CreateKey(const HKEY__& parent, const Components& path, REGSAM sam, KeyRef* child,
               bool* created) {
  *created = false;
  std::array<Side, 2> found;
  LONG rc = FindSides(parent, path, &found);
  if (rc == ERROR_SUCCESS) {
    *child = MakeChild(parent, path, found, sam);
    return ERROR_SUCCESS;
  }
  if (rc != ERROR_FILE_NOT_FOUND) return rc;
  if (!(parent.sam & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;

  int target = 0;
  if (parent.classes) {
    const std::shared_ptr<Hive>& machine = parent.sides[1].hive;
    target = (machine && machine->Writable()) ? 1 : 0;
  }
  Location location;
  if (!Locate(parent, target, path, &location)) return ERROR_ACCESS_DENIED;
  KeyId id = 0;
  rc = location.hive->Create(location.start, location.path, &id, created);
  if (rc != ERROR_SUCCESS) return rc;
  found[target] = Side{location.hive, id};
  *child = MakeChild(parent, path, found, sam);
  return ERROR_SUCCESS;
}

LONG QueryValue(const HKEY__& key, std::u16string_view name, const ValueSink& sink) {
  Outcome outcome;
  const std::array<Side, 2> live = LiveSides(key);
  for (int i = 0; i < key.side_count; ++i) {
    const Side& side = live[i];
    const std::shared_ptr<Hive>& hive = side.hive;
    if (!hive || side.id == 0) continue;
    LONG rc = hive->ReadValue(side.id, name, sink);
    if (!outcome.Note(rc)) return rc;
  }
  return outcome.Result();
}

LONG SetValue(const HKEY__& key, std::u16string_view name, DWORD type, const BYTE* data,
              DWORD size) {
  bool any_hive = false;
  const std::array<Side, 2> live = LiveSides(key);
  for (int i = 0; i < key.side_count; ++i) {
    const Side& side = live[i];
    const std::shared_ptr<Hive>& hive = side.hive;
    if (!hive || side.id == 0) continue;
    any_hive = true;
    LONG rc = hive->SetValue(side.id, name, type, data, size);
    if (rc != ERROR_KEY_DELETED) return rc;
  }
  return any_hive ? ERROR_KEY_DELETED : ERROR_ACCESS_DENIED;
}

LONG DeleteValue(const HKEY__& key, std::u16string_view name) {
  const ValueSink exists = [](DWORD, const BYTE*, std::size_t) { return ERROR_SUCCESS; };
  std::array<Side, 2> holders;
  Outcome outcome;
  bool any = false;
  const std::array<Side, 2> live = LiveSides(key);
  for (int i = 0; i < key.side_count; ++i) {
    const Side& side = live[i];
    const std::shared_ptr<Hive>& hive = side.hive;
    if (!hive || side.id == 0) continue;
    LONG rc = hive->ReadValue(side.id, name, exists);
    if (rc == ERROR_SUCCESS) {
      holders[i] = Side{hive, side.id};
      any = true;
    } else if (!outcome.Note(rc)) {
      return rc;
    }
  }
  if (!any) return outcome.Result();
  if (LONG rc = CheckDeletable(holders, key.side_count, false); rc != ERROR_SUCCESS) return rc;
  for (int i = 0; i < key.side_count; ++i) {
    if (holders[i].id == 0) continue;
    LONG rc = holders[i].hive->DeleteValue(holders[i].id, name);
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return rc;
  }
  return ERROR_SUCCESS;
}

LONG DeleteKey(const HKEY__& key, const Components& path) {
  std::array<Side, 2> found;
  if (LONG rc = FindSides(key, path, &found); rc != ERROR_SUCCESS) return rc;
  if (LONG rc = CheckDeletable(found, key.side_count, true); rc != ERROR_SUCCESS) return rc;
  for (int i = 0; i < key.side_count; ++i) {
    if (!found[i].hive || found[i].id == 0) continue;
    LONG rc = found[i].hive->DeleteKey(found[i].id, {});
    if (rc == ERROR_KEY_DELETED) continue;  // someone else was quicker
    if (rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

LONG DeleteTree(const HKEY__& key, const Components& path) {
  std::array<Side, 2> found;
  if (LONG rc = FindSides(key, path, &found); rc != ERROR_SUCCESS) return rc;
  if (LONG rc = CheckDeletable(found, key.side_count, false); rc != ERROR_SUCCESS) return rc;
  const bool keep_key = path.empty();
  for (int i = 0; i < key.side_count; ++i) {
    if (!found[i].hive || found[i].id == 0) continue;
    LONG rc = found[i].hive->DeleteTree(found[i].id, {}, keep_key);
    if (rc == ERROR_KEY_DELETED) continue;
    if (rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

LONG EnumKey(HKEY__& key, DWORD index, std::u16string* name) {
  std::lock_guard lock(key.enum_mutex);
  if (!Reusable(key.subkeys, index)) {
    if (LONG rc = RebuildKeys(key); rc != ERROR_SUCCESS) {
      key.subkeys.valid = false;
      return rc;
    }
  }
  key.subkeys.last_index = index;
  if (index >= key.subkeys.names.size()) return ERROR_NO_MORE_ITEMS;
  *name = key.subkeys.names[index];
  return ERROR_SUCCESS;
}

LONG EnumValue(HKEY__& key, DWORD index, std::u16string* name, const ValueSink& sink) {
  std::lock_guard lock(key.enum_mutex);
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0 || !Reusable(key.values, index)) {
      if (LONG rc = RebuildValues(key); rc != ERROR_SUCCESS) {
        key.values.valid = false;
        return rc;
      }
    }
    key.values.last_index = index;
    if (index >= key.values.names.size()) return ERROR_NO_MORE_ITEMS;
    const Side& side = key.values.resolved[key.values.sides[index]];
    *name = key.values.names[index];  // the sink may look at it
    LONG rc = side.hive->ReadValue(side.id, *name, sink);
    // Deleted since the snapshot was taken: look again once.
    if (rc == ERROR_FILE_NOT_FOUND && attempt == 0) continue;
    return rc;
  }
}

}  // namespace vek::registry::detail
