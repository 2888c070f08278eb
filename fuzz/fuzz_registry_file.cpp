// The registry's reader on a damaged hive file: the input is the user hive's
// database as found on disk. Whatever it holds, every call ends (a walk of
// the key tree included) and none reads or writes out of bounds.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "registry/registry.h"
#include "sys/state.h"

namespace {

constexpr int kMaxDepth = 6;
constexpr int kMaxKeys = 200;

// A private state directory for this process, removed at its end; in memory
// where it can be, since every commit syncs the file and a busy disk would
// make slow runs look like hangs.
class StateDir {
 public:
  StateDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::error_code ec;
    const std::string base = tmp && *tmp ? tmp : (std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp");
    dir_ = base + "/vekfuzz-registry-XXXXXX";
    if (!mkdtemp(dir_.data())) std::abort();
    setenv(vek::sys::kStateDirVariable, dir_.c_str(), 1);
    hive_ = vek::sys::RegistryHivePath("HKCU");
  }
  ~StateDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& hive() const { return hive_; }

 private:
  std::string dir_;
  std::filesystem::path hive_;
};

// Reads every value of `key` and walks its sub-keys, as a settings dialog
// would; bounded, since a client's own walk is not what is tested here.
void Walk(HKEY key, int depth, int* keys) {
  for (DWORD index = 0;; ++index) {
    char16_t name[512];
    DWORD name_size = 512;
    DWORD type = 0;
    BYTE data[256];
    DWORD data_size = sizeof data;
    const LONG rc = RegEnumValueW(key, index, name, &name_size, nullptr, &type, data, &data_size);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) break;
  }
  for (DWORD index = 0; depth < kMaxDepth && *keys < kMaxKeys; ++index) {
    char16_t name[256];
    DWORD name_size = 256;
    if (RegEnumKeyExW(key, index, name, &name_size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    ++*keys;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_ALL_ACCESS, &child) != ERROR_SUCCESS) continue;
    Walk(child, depth + 1, keys);
    RegCloseKey(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const StateDir state;
  const std::filesystem::path& hive = state.hive();
  // A new file each time (not the old one rewritten), so the registry opens
  // it afresh as it would a file replaced under it.
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(hive.string() + suffix, ec);
  if (FILE* f = std::fopen(hive.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  int keys = 0;
  Walk(HKEY_CURRENT_USER, 0, &keys);
  // The first sub-key's tree deleted, a key made and a value set: the
  // writing side of the same file.
  char16_t name[256];
  DWORD name_size = 256;
  if (RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
    RegDeleteTreeW(HKEY_CURRENT_USER, name);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quelmor\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    const DWORD value = 1;
    RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
  }
  return 0;
}
