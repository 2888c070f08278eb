// A process's first session beside what other processes hold: a new process
// opens the shared objects of one session (the root's entry and a channel's
// twenty, as the driver's attribute cache does) while another live process of
// the same state directory holds 0, 1,000 or 20,000 objects. The time is the
// new process's, from its first open (which also clears what dead processes
// left) to its last; it should not grow with what others hold.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sys/shared_memory.h"

namespace {

using vek::sys::SharedSection;

constexpr std::size_t kEntrySize = 64;  // an attribute cache section
constexpr const char* kAttributes[] = {
    "Function", "CurrentRange", "VoltageRange", "CurrentLimit", "OCP",        "OCPBehavior", "PowerLimit",
    "OPP",      "OPPBehavior",  "VoltageLevel", "UVP",          "Conductance", "SlewRate",   "TrTf",
    "Sst_Legacy", "Sst_Scpi",   "StatCsum",     "StatQues",     "Sts",         "Load"};

// The names of a session's objects on resource number `resource`, channel `channel`.
std::vector<std::string> SessionNames(int resource, int channel) {
  const std::string prefix = "GPIB0::" + std::to_string(resource) + "::INSTR::";
  std::vector<std::string> names;
  if (channel == 1) names.push_back(prefix + "::NodeLock");
  for (const char* attribute : kAttributes) names.push_back(prefix + "CH" + std::to_string(channel) + "::" + attribute);
  return names;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = read(fd, bytes, size);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Another process that holds `count` objects until the pipe closes.
class Holder {
 public:
  explicit Holder(int count) {
    int ready[2], stop[2];
    if (pipe(ready) != 0 || pipe(stop) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(stop[1]);
      std::vector<std::unique_ptr<SharedSection>> held;
      for (int resource = 0; static_cast<int>(held.size()) < count; ++resource)
        for (int channel = 1; channel <= 16 && static_cast<int>(held.size()) < count; ++channel)
          for (const std::string& name : SessionNames(resource, channel)) {
            if (static_cast<int>(held.size()) == count) break;
            held.push_back(SharedSection::CreateOrOpen(name, kEntrySize));
            if (!held.back()) _exit(1);
          }
      char byte = 'R';
      if (write(ready[1], &byte, 1) != 1) _exit(2);
      read(stop[0], &byte, 1);  // until the benchmark ends
      held.clear();
      _exit(0);
    }
    close(ready[1]);
    close(stop[0]);
    stop_ = stop[1];
    char byte = 0;
    ok_ = pid_ > 0 && read(ready[0], &byte, 1) == 1 && byte == 'R';
    close(ready[0]);
  }
  ~Holder() {
    if (stop_ >= 0) close(stop_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  bool ok_ = false;
};

// A fresh process opens one session's objects; its time in nanoseconds, or -1.
std::int64_t FirstSessionInNewProcess() {
  int result[2];
  if (pipe(result) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(result[0]);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<SharedSection>> session;
    for (const std::string& name : SessionNames(99999, 1)) {
      session.push_back(SharedSection::CreateOrOpen(name, kEntrySize));
      if (!session.back()) _exit(1);
    }
    const std::int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    if (write(result[1], &ns, sizeof ns) != sizeof ns) _exit(2);
    session.clear();
    _exit(0);
  }
  close(result[1]);
  std::int64_t ns = -1;
  if (pid < 0 || !ReadAll(result[0], &ns, sizeof ns)) ns = -1;
  close(result[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return ns;
}

void BM_FirstSessionBesideObjectsHeldElsewhere(benchmark::State& state) {
  // A state directory of its own per case; this process itself opens nothing.
  std::string dir = (std::filesystem::temp_directory_path() / "bench-first-session-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    state.SkipWithError("no temporary directory");
    return;
  }
  setenv("VEK_STATE_DIR", dir.c_str(), 1);
  {
    Holder holder(static_cast<int>(state.range(0)));
    if (!holder.ok()) {
      state.SkipWithError("the holding process failed");
    } else {
      for (auto _ : state) {
        const std::int64_t ns = FirstSessionInNewProcess();
        if (ns < 0) {
          state.SkipWithError("the new process failed");
          break;
        }
        state.SetIterationTime(static_cast<double>(ns) / 1e9);
      }
    }
  }
  unsetenv("VEK_STATE_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_FirstSessionBesideObjectsHeldElsewhere)
    ->Arg(0)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
// Before the clean-up was mended, one iteration here took about a minute.
BENCHMARK(BM_FirstSessionBesideObjectsHeldElsewhere)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// What one entry costs a process that has joined the directory: opening a
// section another holder keeps and closing it again, and making one and
// removing it with its last holder.
void BM_OpenAndCloseAnEntry(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "bench-entry-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    state.SkipWithError("no temporary directory");
    return;
  }
  setenv("VEK_STATE_DIR", dir.c_str(), 1);
  {
    const bool made_each_time = state.range(0) != 0;
    auto kept = made_each_time ? nullptr : SharedSection::CreateOrOpen("GPIB0::1::INSTR::CH1::CurrentLimit", kEntrySize);
    for (auto _ : state) {
      auto entry = SharedSection::CreateOrOpen("GPIB0::1::INSTR::CH1::CurrentLimit", kEntrySize);
      if (!entry) {
        state.SkipWithError("no section");
        break;
      }
      benchmark::DoNotOptimize(entry->data());
    }
  }
  unsetenv("VEK_STATE_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_OpenAndCloseAnEntry)->ArgName("made_each_time")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
