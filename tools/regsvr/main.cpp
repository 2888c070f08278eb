// regsvr [-u] MODULE...
// Loads each component module and calls its DllRegisterServer (DllUnregisterServer with -u).
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "com/activation.h"
#include "com/errorinfo.h"

namespace {

int Run(const std::string& path, bool unregister) {
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  std::error_code ec;
  std::string full = std::filesystem::absolute(path, ec).string();
  void* handle = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "regsvr: cannot load %s: %s\n", path.c_str(), dlerror());
    return 3;
  }
  auto fn = reinterpret_cast<PfnDllRegisterServer>(dlsym(handle, entry));
  if (!fn) {
    std::fprintf(stderr, "regsvr: %s has no %s\n", path.c_str(), entry);
    return 4;
  }
  HRESULT hr = fn();
  if (FAILED(hr)) {
    auto info = vek::com::TakeErrorInfo();
    std::fprintf(stderr, "regsvr: %s in %s failed: 0x%08X%s%s\n", entry, path.c_str(),
                 static_cast<unsigned>(hr), info.present ? "\n" : "",
                 info.present ? vek::com::Utf16ToUtf8(info.description).c_str() : "");
    return 5;
  }
  std::printf("%s in %s succeeded.\n", entry, path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  int first = 1;
  if (argc > 1 && (std::strcmp(argv[1], "-u") == 0 || std::strcmp(argv[1], "/u") == 0)) {
    unregister = true;
    first = 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: regsvr [-u] MODULE...\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int rc = 0;
  for (int i = first; i < argc && rc == 0; ++i) rc = Run(argv[i], unregister);
  CoUninitialize();
  return rc;
}
