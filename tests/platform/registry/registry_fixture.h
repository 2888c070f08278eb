/*
 * Wraps the registry calls so that a test can create, open, write, read and list keys in a line or
 * two. Create and Open fill a Key, which owns the handle, and the other helpers borrow the raw
 * handle from its get(). Create and the two name listings record an unexpected code as a test
 * failure, while Open, the setters, Read and Query hand the code back for the test to judge.
 */
#pragma once
// Small helpers for registry tests. Every test gets its own state directory,
// so hives start empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "testsupport/state.h"

namespace vek::test {

using Bytes = std::vector<BYTE>;

// Copies the UTF-16 units as they lie in memory, two bytes each: u"ab" gives 4 bytes, or 6 with
// the terminator.
inline Bytes BytesOf(std::u16string_view text, bool with_nul) {
  Bytes bytes(reinterpret_cast<const BYTE*>(text.data()),
              reinterpret_cast<const BYTE*>(text.data() + text.size()));
  if (with_nul) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// A key handle that closes itself.
class Key {
 public:
  Key() = default;
  explicit Key(HKEY key) : key_(key) {}
  ~Key() { reset(); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // The source is emptied so that only one of the two objects closes the handle.
  Key(Key&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  HKEY get() const { return key_; }
  // Closes the held key first, so one Key can be passed to several calls in turn without leaking a
  // handle.
  HKEY* out() {
    reset();
    return &key_;
  }
  void reset() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

inline Key Create(HKEY root, const char16_t* path, DWORD* disposition = nullptr) {
  Key key;
  LONG rc = RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, key.out(), disposition);
  EXPECT_EQ(rc, ERROR_SUCCESS) << "create failed";
  return key;
}

inline LONG Open(HKEY root, const char16_t* path, Key* key, REGSAM sam = KEY_ALL_ACCESS) {
  return RegOpenKeyExW(root, path, 0, sam, key->out());
}

inline LONG SetBytes(HKEY key, const char16_t* name, DWORD type, const Bytes& bytes) {
  return RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

inline LONG SetDword(HKEY key, const char16_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value);
}

struct Value {
  DWORD type = REG_NONE;
  Bytes bytes;
  // The type counts too: equal bytes stored as REG_DWORD and as REG_BINARY compare unequal.
  bool operator==(const Value&) const = default;
};

// The stored value, or the error code.
inline std::optional<Value> Read(HKEY key, const char16_t* name, LONG* error = nullptr) {
  Value value;
  DWORD size = 0;
  // Without a buffer the call reports only type and size; the second call then fetches the data
  // into a buffer of that size.
  LONG rc = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    value.bytes.resize(size);
    rc = RegQueryValueExW(key, name, nullptr, &value.type, value.bytes.data(), &size);
    value.bytes.resize(size);
  }
  if (error) *error = rc;
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return value;
}

// Only the result code of asking for a value's size.
inline LONG Query(HKEY key, const char16_t* name) {
  DWORD size = 0;
  return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size);
}

inline std::vector<std::u16string> SubkeyNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD index = 0;; ++index) {
    char16_t name[256];
    // Goes in as the buffer's capacity and comes back as the name's length without its terminator,
    // so it must be set anew each round.
    DWORD size = 256;
    LONG rc = RegEnumKeyExW(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, ERROR_SUCCESS);
    if (rc != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

inline std::vector<std::u16string> ValueNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD index = 0;; ++index) {
    char16_t name[512];
    DWORD size = 512;
    LONG rc = RegEnumValueW(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, ERROR_SUCCESS);
    // Any other error ends the loop, which has no bound of its own; the names gathered so far are
    // still returned.
    if (rc != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the pointer from getenv may not survive the setenv below.
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (previous_)
      setenv(name_, previous_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

class RegistryTest : public ::testing::Test {
 protected:
  ScopedStateDir state_;
};

}  // namespace vek::test
