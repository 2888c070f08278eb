// The UTF-16 entry points: argument checks and the caller's buffers; the
// work is in key_ops.
#include <cstring>

#include "api_support.h"
#include "key_ops.h"
#include "key_path.h"
#include "registry/registry.h"

using namespace vek::registry::detail;

namespace {

// Reached only once the open or create has succeeded, so a failed call leaves `*result` null. The
// child reference moves into the registered handle, which lasts until RegCloseKey takes it out.
LONG HandOut(KeyRef child, PHKEY result) {
  *result = Register(std::move(child));
  return ERROR_SUCCESS;
}

// Copies a name with its NUL when it fits; `size` in characters, in: the
// buffer, out: the length. A short buffer leaves both untouched.
LONG DeliverName(const std::u16string& name, LPWSTR buffer, DWORD* size) {
  // The 1 is for the NUL: a three-character name needs `*size` of at least 4, and 3 is then
  // written back. A size of 0 fails even for an empty name.
  if (name.size() + 1 > *size) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
  buffer[name.size()] = u'\0';
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD /*reserved*/, LPWSTR /*class_name*/,
                     DWORD /*options*/, REGSAM sam, void* /*security*/, PHKEY result,
                     DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // A null name is refused, but an empty string passes: ParsePath turns it into an empty path.
  if (!sub_key) return ERROR_INVALID_PARAMETER;
  Components path;
  if (LONG rc = ParsePath(sub_key, &path); rc != ERROR_SUCCESS) return rc;
  KeyRef parent;
  if (LONG rc = Resolve(key, &parent); rc != ERROR_SUCCESS) return rc;
  KeyRef child;
  bool created = false;
  // `sam` travels with the request; Resolve, unlike ResolveFor, is given no access right to check
  // on the parent.
  if (LONG rc = CreateKey(*parent, path, sam, &child, &created); rc != ERROR_SUCCESS) return rc;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return HandOut(std::move(child), result);
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD /*options*/, REGSAM sam, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Components path;
  if (LONG rc = ParsePath(View(sub_key), &path); rc != ERROR_SUCCESS) return rc;
  KeyRef parent;
  if (LONG rc = Resolve(key, &parent); rc != ERROR_SUCCESS) return rc;
  KeyRef child;
  if (LONG rc = OpenKey(*parent, path, sam, &child); rc != ERROR_SUCCESS) return rc;
  return HandOut(std::move(child), result);
}

LONG RegCloseKey(HKEY key) {
  // Closing a predefined key succeeds without unregistering anything, so it can be closed any
  // number of times.
  if (IsPredefined(key)) return ERROR_SUCCESS;
  return Unregister(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD /*reserved*/, DWORD type,
                    const BYTE* data, DWORD size) {
  // Null data with size 0 is let through as an empty value; only a null pointer with a promised
  // length is refused.
  if (!data && size) return ERROR_INVALID_PARAMETER;
  const std::u16string_view name = View(value_name);
  if (name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  if (LONG rc = ResolveFor(key, KEY_SET_VALUE, &ref); rc != ERROR_SUCCESS) return rc;
  return SetValue(*ref, name, type, data, size);
}

LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) {
  return QueryValueInto(key, value_name, reserved, data, size,
                        [&](DWORD stored_type, const BYTE* bytes, std::size_t length) {
                          return DeliverValue(stored_type, bytes, length, type, data, size);
                        });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR value_name) {
  KeyRef ref;
  if (LONG rc = ResolveFor(key, KEY_SET_VALUE, &ref); rc != ERROR_SUCCESS) return rc;
  return DeleteValue(*ref, View(value_name));
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key) {
  if (!sub_key) return ERROR_INVALID_PARAMETER;
  Components path;
  if (LONG rc = ParsePath(sub_key, &path); rc != ERROR_SUCCESS) return rc;
  KeyRef ref;
  if (LONG rc = Resolve(key, &ref); rc != ERROR_SUCCESS) return rc;
  // A `sub_key` of "" gives an empty path, so the key behind the handle is itself the one deleted,
  // provided it has no sub-keys.
  return DeleteKey(*ref, path);
}

LONG RegDeleteTreeW(HKEY key, LPCWSTR sub_key) {
  Components path;
  if (LONG rc = ParsePath(View(sub_key), &path); rc != ERROR_SUCCESS) return rc;
  KeyRef ref;
  if (LONG rc = Resolve(key, &ref); rc != ERROR_SUCCESS) return rc;
  // With an empty path the key stays and only its contents go, where RegDeleteKeyW would delete
  // the key itself.
  return DeleteTree(*ref, path);
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* name_size, DWORD* /*reserved*/,
                   LPWSTR class_name, DWORD* class_size, void* last_write_time) {
  if (!name || !name_size) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  if (LONG rc = ResolveFor(key, KEY_ENUMERATE_SUB_KEYS, &ref); rc != ERROR_SUCCESS) return rc;
  std::u16string found;
  if (LONG rc = EnumKey(*ref, index, &found); rc != ERROR_SUCCESS) return rc;
  // On ERROR_MORE_DATA neither buffer nor size has changed, so the caller can ask for the same
  // index again with a larger buffer.
  if (LONG rc = DeliverName(found, name, name_size); rc != ERROR_SUCCESS) return rc;
  // Keys carry no class names and no write times here.
  if (class_size) {
    if (class_name && *class_size > 0) class_name[0] = u'\0';
    *class_size = 0;
  }
  // The pointer is untyped, but eight bytes are written whenever it is not null.
  if (last_write_time) std::memset(last_write_time, 0, sizeof(std::uint64_t));
  return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* name_size, DWORD* /*reserved*/,
                   DWORD* type, BYTE* data, DWORD* data_size) {
  if (!name || !name_size || (data && !data_size)) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  if (LONG rc = ResolveFor(key, KEY_QUERY_VALUE, &ref); rc != ERROR_SUCCESS) return rc;
  std::u16string found;
  return EnumValue(*ref, index, &found,
                   [&](DWORD stored_type, const BYTE* bytes, std::size_t length) -> LONG {
                     // EnumValue has filled `found` by the time this runs. The name goes out
                     // before the data, so when DeliverValue fails, `*name_size` already holds the
                     // name's length and must be set to the buffer's size again before a retry.
                     if (LONG rc = DeliverName(found, name, name_size); rc != ERROR_SUCCESS)
                       return rc;
                     return DeliverValue(stored_type, bytes, length, type, data, data_size);
                   });
}
