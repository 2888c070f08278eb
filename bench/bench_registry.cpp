// The registry's hot path: the driver and the programs read single values,
// often opening and closing the key around each read. Target: at most 20 us
// per read, also with the open and close.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "registry/failure.h"
#include "registry/registry.h"

namespace {

constexpr const char16_t* kKey = u"SOFTWARE\\Quelmor\\QuelmorVek";
constexpr const char16_t* kValue = u"GPIB0::1::INSTR";

void WriteFixture() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    std::abort();
  const char16_t text[] = u"LEGACY";
  RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 12);
  // Neighbours, so lookups do not run in an empty table.
  for (int i = 0; i < 200; ++i) {
    const std::string name = "TCPIP0::10.0.0." + std::to_string(i) + "::5025::SOCKET";
    RegSetValueExA(reinterpret_cast<HKEY>(key), name.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>("SCPI"), 4);
  }
  RegCloseKey(key);
}

void ReadOnce(HKEY key, benchmark::State& state) {
  BYTE data[64];
  DWORD size = sizeof data;
  DWORD type = 0;
  if (RegQueryValueExW(key, kValue, nullptr, &type, data, &size) != ERROR_SUCCESS || size != 12)
    state.SkipWithError("query failed");
  benchmark::DoNotOptimize(data);
}

void BM_QueryOpenKey(benchmark::State& state) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) ReadOnce(key, state);
  RegCloseKey(key);
}
BENCHMARK(BM_QueryOpenKey)->Unit(benchmark::kMicrosecond);

void BM_OpenQueryClose(benchmark::State& state) {
  for (auto _ : state) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
      state.SkipWithError("open failed");
      break;
    }
    ReadOnce(key, state);
    RegCloseKey(key);
  }
}
BENCHMARK(BM_OpenQueryClose)->Unit(benchmark::kMicrosecond);

void BM_OpenQueryCloseAnsi(benchmark::State& state) {
  for (auto _ : state) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Quelmor\\QuelmorVek", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
      state.SkipWithError("open failed");
      break;
    }
    char data[64];
    DWORD size = sizeof data;
    RegQueryValueExA(key, "GPIB0::1::INSTR", nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                     &size);
    benchmark::DoNotOptimize(data);
    RegCloseKey(key);
  }
}
BENCHMARK(BM_OpenQueryCloseAnsi)->Unit(benchmark::kMicrosecond);

// The whole-file check that the first write of each connection and every
// "class not registered" answer now cost (never a lookup): both hives with
// `keys` keys of two values each (a full registration of the suite is about
// 130 keys).
void BM_CheckHiveFiles(benchmark::State& state) {
  HKEY bulk = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Bulk", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &bulk,
                      nullptr) != ERROR_SUCCESS) {
    state.SkipWithError("create failed");
    return;
  }
  RegDeleteTreeW(bulk, nullptr);
  for (int i = 0; i < state.range(0); ++i) {
    const std::string name = "{" + std::to_string(100000 + i) + "-0000-0000-0000-000000000000}\\InprocServer32";
    HKEY key = nullptr;
    RegCreateKeyExA(reinterpret_cast<HKEY>(bulk), name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    reinterpret_cast<HKEY*>(&key), nullptr);
    RegSetValueExA(reinterpret_cast<HKEY>(key), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("/opt/lib/x.so"), 13);
    RegSetValueExA(reinterpret_cast<HKEY>(key), "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Both"), 4);
    RegCloseKey(key);
  }
  RegCloseKey(bulk);
  for (auto _ : state) {
    const std::string problem = vek::registry::CheckHiveFiles();
    if (!problem.empty()) state.SkipWithError(problem.c_str());
    benchmark::DoNotOptimize(problem);
  }
}
BENCHMARK(BM_CheckHiveFiles)->Arg(130)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // A private state directory, so the user's own registry is never touched.
  std::string pattern = (std::filesystem::temp_directory_path() / "vekbench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  setenv("VEK_STATE_DIR", pattern.c_str(), 1);
  WriteFixture();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  return 0;
}
