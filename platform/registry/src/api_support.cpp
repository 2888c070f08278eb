/*
 * Checks a handle's rights and the arguments of a value query, and hands value bytes to a caller
 * under RegQueryValueEx's buffer rules.
 */
#include "api_support.h"

#include <cstring>

#include "key_ops.h"
#include "key_path.h"

namespace vek::registry::detail {

LONG ResolveFor(HKEY key, REGSAM needed, KeyRef* ref) {
  if (LONG rc = Resolve(key, ref); rc != ERROR_SUCCESS) return rc;
  // Every needed bit must be present: a handle with 0x0001 asked for 0x0003 is refused.
  return ((*ref)->sam & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG DeliverValue(DWORD stored_type, const BYTE* bytes, std::size_t size, DWORD* type, BYTE* data,
                  DWORD* data_size) {
  if (type) *type = stored_type;
  if (size > 0xFFFFFFFFu) return ERROR_OUTOFMEMORY;
  const auto needed = static_cast<DWORD>(size);
  if (!data) {
    if (data_size) *data_size = needed;
    return ERROR_SUCCESS;
  }
  // A buffer requires a size pointer; QueryValueInto rejects one without the other.
  if (*data_size < needed) {
    *data_size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, bytes, needed);
  *data_size = needed;
  return ERROR_SUCCESS;
}

LONG QueryValueInto(HKEY key, LPCWSTR value_name, DWORD* reserved, BYTE* data, DWORD* size,
                    const ValueSink& sink) {
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  const std::u16string_view name = View(value_name);
  // An overlong name counts as a missing value, not as a bad argument.
  if (name.size() > kMaxValueNameLength) return ERROR_FILE_NOT_FOUND;
  KeyRef ref;
  if (LONG rc = ResolveFor(key, KEY_QUERY_VALUE, &ref); rc != ERROR_SUCCESS) return rc;
  return QueryValue(*ref, name, sink);
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace vek::registry::detail
