#pragma once
// The registry: hives, keys and typed values with the Win32 calling shapes and
// error numbers. Key and value names compare ignoring case and are stored as
// written; values keep their type and exact bytes. One SQLite database per hive
// (see sys/state.h), every change one transaction.
//
// Hives: HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, and HKEY_CLASSES_ROOT, the merged
// view of HKCU\Software\Classes over HKLM\Software\Classes (user first; writes
// to an existing key go where it lives, new keys go to HKLM when writable,
// otherwise to the user's hive). HKLM is not writable when its database file is
// not writable, or when VEK_REGISTRY_HKLM_READONLY=1: writes give
// ERROR_ACCESS_DENIED.
//
// In the merged view a value read looks in the user's key first, then the
// machine's; enumerations list both without duplicates; deleting a key or a
// value through it removes it from both hives (refused whole when the machine
// hive is not writable).
//
// W functions take UTF-16 names and store REG_SZ data as the UTF-16 bytes given.
// A functions take UTF-8 names; their REG_SZ data is converted to UTF-16 on
// write and back on read, as the ANSI functions do.
//
// Handles: closed, unknown or (HKEY)-1 handles give ERROR_INVALID_HANDLE; a
// handle whose key was deleted gives ERROR_KEY_DELETED. A handle allows what
// it was opened for: queries and value enumeration need KEY_QUERY_VALUE,
// setting and deleting values KEY_SET_VALUE, key enumeration
// KEY_ENUMERATE_SUB_KEYS, creating a new sub-key KEY_CREATE_SUB_KEY (else
// ERROR_ACCESS_DENIED). A child made by fork() may go on using its handles.
//
// Paths: backslash-separated key names of at most 255 characters; a path may
// not start with a backslash (ERROR_BAD_PATHNAME). Sub-keys enumerate in
// case-insensitive name order, values in the order they were created.
//
// Every change committed to a hive file, by this process, another one or any
// other program writing the database, is seen by the next call. A hive file
// that is damaged (SQLite finds it malformed, or its keys do not form a tree)
// gives ERROR_BADDB, and the process's first such call says on stderr which
// file it is and how to repair it. So does a hive path that is no file (a
// directory, a loop of symbolic links). Nothing is written into a file found
// damaged: the first write of each connection checks the file whole first.
// registry/failure.h gives the words for every failure but a missing key.
#include "sys/wintypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Errors beyond the common ones (sys/wintypes.h); registry/failure.h says why.
constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr LONG ERROR_DISK_FULL = 112;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

extern "C++" {
LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR class_name, DWORD options,
                     REGSAM sam, void* security, PHKEY result, DWORD* disposition);
LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM sam, PHKEY result);
LONG RegCloseKey(HKEY key);
LONG RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
// data may be null to ask only the type and size; a short buffer gives
// ERROR_MORE_DATA with *size set to the size needed.
LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
LONG RegDeleteValueW(HKEY key, LPCWSTR value_name);
// Deletes a key without sub-keys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key);
// Deletes a key with all its sub-keys and values (sub_key may be null: the key's contents).
LONG RegDeleteTreeW(HKEY key, LPCWSTR sub_key);
// name_size in characters, in: buffer size, out: length without NUL; a name
// that does not fit gives ERROR_MORE_DATA and leaves name_size as it was.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* name_size, DWORD* reserved,
                   LPWSTR class_name, DWORD* class_size, void* last_write_time);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* name_size, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* data_size);

LONG RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR class_name, DWORD options,
                     REGSAM sam, void* security, PHKEY result, DWORD* disposition);
LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM sam, PHKEY result);
LONG RegSetValueExA(HKEY key, LPCSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
LONG RegQueryValueExA(HKEY key, LPCSTR value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
LONG RegDeleteValueA(HKEY key, LPCSTR value_name);
LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key);
LONG RegDeleteTreeA(HKEY key, LPCSTR sub_key);
}
