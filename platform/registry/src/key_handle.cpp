/*
 * Turns an HKEY into the shared object that names its keys in one or two hives. Resolve builds the
 * predefined roots anew from the current hives on every call, while other handles are looked up in
 * a mutex-guarded table that Register fills and Unregister empties. The handle value is the
 * object's own address, so the table's reference keeps that address from being reused while the
 * handle is live.
 */
#include "key_handle.h"

#include <unordered_map>

#include "hive_cache.h"
#include "sys/fork_guard.h"

namespace vek::registry::detail {
namespace {

constexpr REGSAM kGenericRead = 0x80000000u;
constexpr REGSAM kGenericWrite = 0x40000000u;
constexpr REGSAM kGenericAll = 0x10000000u;
constexpr REGSAM kMaximumAllowed = 0x02000000u;

std::mutex g_handles_mutex;
std::mutex& HandlesMutex() { return g_handles_mutex; }
// A forked child opens keys too.
const sys::LockForkGuard<&HandlesMutex> g_handles_fork_guard{sys::ForkLock::kRegistryHandles};

std::unordered_map<HKEY__*, KeyRef>& Handles() {
  // Never freed, so handles can still be closed while static objects are being destroyed at exit.
  static auto* handles = new std::unordered_map<HKEY__*, KeyRef>();
  return *handles;
}

// Hives are compared by object, so a hive reopened after its file was replaced counts as different
// even when the ids match.
bool SameSides(const HKEY__& a, const HKEY__& b) {
  for (int i = 0; i < 2; ++i) {
    if (a.sides[i].hive != b.sides[i].hive || a.sides[i].id != b.sides[i].id) return false;
  }
  return true;
}

LONG ResolvePredefined(HKEY key, KeyRef* ref) {
  auto root = std::make_shared<HKEY__>();
  LONG errors[2] = {ERROR_SUCCESS, ERROR_SUCCESS};
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
    const bool machine = key == HKEY_LOCAL_MACHINE;
    root->sides[0].hive = GetHive(machine ? HiveKind::kLocalMachine : HiveKind::kCurrentUser, &errors[0]);
    // An unusable hive is an error, except a machine hive this user may
    // not read: that one is empty and refuses writes.
    if (!root->sides[0].hive && (!machine || errors[0] != ERROR_ACCESS_DENIED))
      return errors[0] != ERROR_SUCCESS ? errors[0] : ERROR_CANTREAD;
    if (root->sides[0].hive) root->sides[0].id = Hive::kRootId;
  } else {
    root->classes = true;
    root->side_count = 2;
    root->sides[0].hive = GetHive(HiveKind::kCurrentUser, &errors[0]);
    root->sides[1].hive = GetHive(HiveKind::kLocalMachine, &errors[1]);
    if (!root->sides[0].hive) return errors[0] != ERROR_SUCCESS ? errors[0] : ERROR_CANTREAD;
    if (!root->sides[1].hive && errors[1] != ERROR_ACCESS_DENIED && errors[1] != ERROR_SUCCESS) return errors[1];
    for (Side& side : root->sides) {
      if (!side.hive) continue;
      KeyId id = 0;
      LONG rc = side.hive->Walk(Hive::kRootId, ClassesPrefix(), &id);
      // A missing Software\Classes leaves the id at 0, which later operations take as a cue to
      // search again from the hive's root.
      if (rc == ERROR_SUCCESS)
        side.id = id;
      else if (rc != ERROR_FILE_NOT_FOUND)
        return rc;
    }
  }
  // Reuse this thread's previous root object while it names the same keys,
  // so its enumeration snapshots survive from call to call.
  thread_local KeyRef cached[3];
  // The low two bits pick the slot, so the three root values must end in 0, 1 or 2, each
  // different; 3 would overrun the array.
  KeyRef& slot = cached[reinterpret_cast<std::uintptr_t>(key) & 3];
  if (!slot || !SameSides(*slot, *root)) slot = std::move(root);
  *ref = slot;
  return ERROR_SUCCESS;
}

}  // namespace

const Components& ClassesPrefix() {
  static const Components prefix{u"Software", u"Classes"};
  return prefix;
}

// Rights are only added: kGenericRead alone returns 0x80000000 | KEY_READ, with the generic bit
// still set.
REGSAM NormaliseAccess(REGSAM sam) {
  if (sam & (kGenericAll | kMaximumAllowed)) sam |= KEY_ALL_ACCESS;
  if (sam & kGenericRead) sam |= KEY_READ;
  if (sam & kGenericWrite) sam |= KEY_WRITE;
  return sam;
}

bool IsPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// The caller gets its own reference, so a concurrent Unregister cannot destroy the object during
// an operation.
LONG Resolve(HKEY key, KeyRef* ref) {
  if (IsPredefined(key)) return ResolvePredefined(key, ref);
  std::lock_guard lock(g_handles_mutex);
  auto& handles = Handles();
  auto found = handles.find(key);
  if (found == handles.end()) return ERROR_INVALID_HANDLE;
  *ref = found->second;
  return ERROR_SUCCESS;
}

HKEY Register(KeyRef ref) {
  // Read the address before the move below empties ref.
  HKEY key = ref.get();
  std::lock_guard lock(g_handles_mutex);
  Handles().emplace(key, std::move(ref));
  return key;
}

bool Unregister(HKEY key) {
  // Must stay declared above the guard: locals are destroyed in reverse order, so the mutex is
  // released before a last reference tears down the key and perhaps its hive.
  KeyRef doomed;  // destroyed outside the lock
  std::lock_guard lock(g_handles_mutex);
  auto& handles = Handles();
  auto found = handles.find(key);
  if (found == handles.end()) return false;
  doomed = std::move(found->second);
  handles.erase(found);
  return true;
}

}  // namespace vek::registry::detail
