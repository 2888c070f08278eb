// regsvr [-u] MODULE...
// Loads each component module and calls its DllRegisterServer (DllUnregisterServer with -u).
// Modules may come in any order: one that fails is tried again once the
// others are done, since it may need a class that a later module provides
// (the driver registers itself in the configuration store).
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "com/activation.h"
#include "com/errorinfo.h"
#include "sys/state.h"

#ifndef VEK_SUITE_VERSION
#define VEK_SUITE_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage =
    "usage: regsvr [-u] MODULE...\n"
    "Registers each component module (a .so of the suite) by calling its\n"
    "DllRegisterServer; with -u, unregisters it (DllUnregisterServer).\n"
    "The modules may be given in any order.\n"
    "\n"
    "  -u, /u      unregister\n"
    "  --help      show this help\n"
    "  --version   show the version\n";

constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154u);  // REGDB_E_CLASSNOTREG

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "regsvr: %s\nTry 'regsvr --help' for more information.\n", problem.c_str());
  return 2;
}

// What the module writes to standard error while its entry point runs: kept
// back so that an attempt that is tried again later leaves no noise.
class CapturedStderr {
 public:
  CapturedStderr() {
    std::fflush(stderr);
    file_ = ::memfd_create("regsvr-stderr", MFD_CLOEXEC);
    saved_ = file_ >= 0 ? ::dup(STDERR_FILENO) : -1;
    if (saved_ >= 0) ::dup2(file_, STDERR_FILENO);
  }
  ~CapturedStderr() {
    Restore();
    if (file_ >= 0) ::close(file_);
  }
  std::string Take() {
    Restore();
    std::string text;
    if (file_ < 0) return text;
    char chunk[4096];
    ::lseek(file_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(file_, chunk, sizeof chunk)) > 0 && text.size() < (1u << 20);)
      text.append(chunk, static_cast<std::size_t>(n));
    return text;
  }

 private:
  void Restore() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
    }
  }
  int file_ = -1;
  int saved_ = -1;
};

struct Attempt {
  std::string path;
  bool done = false;
  int status = 0;      // the exit status if it stays failed
  HRESULT hr = S_OK;
  std::string report;  // what to show if it stays failed
};

void Run(Attempt& a, bool unregister) {
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  std::error_code ec;
  const std::string full = std::filesystem::absolute(a.path, ec).string();
  void* handle = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    a.status = 3;
    a.report = "regsvr: cannot load " + a.path + ": " + dlerror() + "\n";
    return;
  }
  auto fn = reinterpret_cast<PfnDllRegisterServer>(dlsym(handle, entry));
  if (!fn) {
    a.status = 4;
    a.report = "regsvr: " + a.path + " has no " + entry + " (not a component module)\n";
    return;
  }
  CapturedStderr captured;
  a.hr = fn();
  vek::com::ErrorRecord info = vek::com::TakeErrorInfo();
  std::string output = captured.Take();
  if (SUCCEEDED(a.hr)) {
    std::fputs(output.c_str(), stderr);
    std::printf("%s in %s succeeded.\n", entry, a.path.c_str());
    std::fflush(stdout);
    a.done = true;
    return;
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(a.hr));
  a.status = 5;
  a.report = output + "regsvr: " + entry + " in " + a.path + " failed: " + code;
  // The module may have said it already in its own line.
  const std::string why = info.present ? vek::com::Utf16ToUtf8(info.description) : std::string();
  if (!why.empty() && output.find(why) == std::string::npos) a.report += "\n" + why;
  a.report += "\n";
  if (a.hr == kClassNotRegistered)
    a.report += std::string("regsvr: ") + a.path + " needs a class that is not registered: " +
                (unregister ? "unregister it before the module that provides the class"
                            : "register the module that provides it first (the configuration store, "
                              "vek_iviconfigstore.so, before the driver)") +
                "\n";
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  std::vector<Attempt> attempts;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("regsvr (Vek suite) %s\n", VEK_SUITE_VERSION);
      return 0;
    }
    if (arg == "-u" || arg == "/u") {
      unregister = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option \"" + std::string(arg) + "\" (only -u, --help and --version)");
    } else {
      Attempt a;
      a.path = std::string(arg);
      attempts.push_back(std::move(a));
    }
  }
  if (attempts.empty()) return UsageError("no module given: name one or more .so files, e.g. build/lib/vek_visa.so");
  // Every registration lives in the state directory: without it each module
  // would fail on its own, for no reason it could name.
  if (const std::string problem = vek::sys::StateDirProblem(); !problem.empty()) {
    std::fprintf(stderr, "regsvr: %s; set %s to a folder you can write, or unset it\n", problem.c_str(),
                 vek::sys::kStateDirVariable);
    return 1;
  }

  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::fprintf(stderr, "regsvr: COM could not be initialised\n");
    return 1;
  }
  // Passes until every module is done or a pass gets no further.
  for (bool progress = true; progress;) {
    progress = false;
    for (Attempt& a : attempts) {
      if (a.done) continue;
      Run(a, unregister);
      progress = progress || a.done;
    }
  }
  CoUninitialize();
  int rc = 0;
  for (const Attempt& a : attempts) {
    if (a.done) continue;
    std::fputs(a.report.c_str(), stderr);
    if (rc == 0) rc = a.status;
  }
  return rc;
}
