// Uploading sequence programs through the driver over loopback: a full normal
// program (header, memo and 256 steps) and the fast program (header, memo and
// 1024 steps), each closed by an execution-state query so the load has taken
// every command. The same transcript is replayed on a raw socket to a second
// load in the same run, alternating with the driver.
// Target: driver_to_raw <= 1.1 (median of the ratios of the alternating pairs).
// For reference: visa_only_ms writes the same messages through the driver's
// VISA session directly, and driver_cpu_us / raw_cpu_us give the client's own
// processor time per message, driver_sys_us / raw_sys_us the kernel's share of
// it (on loopback the sender's own system call also carries the segment into
// the load's socket), and driver_load_cpu_us / raw_load_cpu_us the time of
// the load's threads per message, which runs in this process but is not
// counted in the client's figures.
// The loads serve on one half of the process's processors and the client
// runs on the other, as an instrument computes on a processor of its own:
// where the scheduler put a load on the client's processor, the load's whole
// time was added to the client's, and the ratio weighed the driver's
// processor time per message against the load's instead of what the driver
// adds to an upload.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include "support/bench_env.h"
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "com/activation.h"
#include "com/bstr.h"
#include "com/comptr.h"
#include "quelmorvek/quelmorvek.h"
#include "vekload/virtual_load.h"
#include "visa/visacom.h"

namespace {

using vek::com::Bstr;
using vek::com::ComPtr;
using Clock = std::chrono::steady_clock;

// Processor time of the calling thread, in microseconds.
double ThreadCpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// The calling thread's time in the kernel, in microseconds.
double ThreadSysMicros() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) * 1e6 + static_cast<double>(usage.ru_stime.tv_usec);
}

// Processor time of every other thread of this process (the loads' servers),
// in microseconds, from the scheduler's nanosecond account.
double OtherThreadsCpuMicros() {
  const std::string self = std::to_string(::syscall(SYS_gettid));
  double total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    if (task.path().filename() == self) continue;
    std::ifstream stat(task.path() / "schedstat");
    double nanoseconds = 0;
    if (stat >> nanoseconds) total += nanoseconds / 1e3;
  }
  return total;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Sends lines as the instrument's one client would: one write per message,
// and for a query the reply read up to its line end.
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  bool Replay(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return false;
      if (line.size() >= 2 && line[line.size() - 2] == '?' && !ReadLine()) return false;
    }
    return true;
  }

 private:
  bool ReadLine() {
    char buffer[512];
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      if (buffer[n - 1] == '\n') return true;
    }
  }
  int fd_ = -1;
};

// The process's processors in two halves: threads the calling thread starts
// while it is on the loads' half inherit that half. Nothing is split with
// fewer than two processors.
class ProcessorSplit {
 public:
  ProcessorSplit() {
    if (sched_getaffinity(0, sizeof all_, &all_) != 0 || CPU_COUNT(&all_) < 2) return;
    CPU_ZERO(&loads_);
    CPU_ZERO(&client_);
    const int half = CPU_COUNT(&all_) / 2;
    int seen = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &all_)) CPU_SET(cpu, seen++ < half ? &loads_ : &client_);
    split_ = true;
  }
  ~ProcessorSplit() { Set(all_); }
  ProcessorSplit(const ProcessorSplit&) = delete;
  ProcessorSplit& operator=(const ProcessorSplit&) = delete;

  void ForLoads() { Set(loads_); }
  void ForClient() { Set(client_); }

 private:
  void Set(const cpu_set_t& set) {
    if (split_) sched_setaffinity(0, sizeof set, &set);
  }
  cpu_set_t all_{}, loads_{}, client_{};
  bool split_ = false;
};

// One program filled once, uploaded as a client does.
class Upload {
 public:
  Upload(LONG number, LONG steps) {
    vek::vekload::LoadConfig config;
    config.model = "6TA";
    // The loads' threads start on their half; the client goes to the other.
    processors_.ForLoads();
    driverLoad_ = std::make_unique<vek::vekload::VirtualLoad>(config);
    rawLoad_ = std::make_unique<vek::vekload::VirtualLoad>(config);
    driverLoad_->StartTcp();
    rawLoad_->StartTcp();
    processors_.ForClient();
    if (vek::com::CreateInstance(CLSID_QuelmorVek, &driver_) != S_OK) return;
    const Bstr resource(vek::com::Utf8ToUtf16(driverLoad_->TcpResource()));
    if (driver_->Initialize(resource, VARIANT_TRUE, VARIANT_FALSE, Bstr(u"")) != S_OK) return;
    ComPtr<IQuelmorVekInputs> inputs;
    ComPtr<IQuelmorVekInput> input;
    ComPtr<IQuelmorVekProgram> program;
    if (driver_->get_Inputs(inputs.GetAddressOf()) != S_OK ||
        inputs->get_Item(Bstr(u"CH1"), input.GetAddressOf()) != S_OK ||
        input->get_Programs(programs_.GetAddressOf()) != S_OK ||
        programs_->get_Item(number, program.GetAddressOf()) != S_OK ||
        program->QueryInterface(IID_PPV_ARGS(program_.GetAddressOf())) != S_OK)
      return;
    program_->put_Mode(QuelmorVekProgramModeCC);
    program_->put_Loop(2);
    program_->put_Time(0.001);
    program_->put_Memo(Bstr(u"bench"));
    if (program_->put_StepCount(steps) != S_OK) return;
    ComPtr<IQuelmorVekSteps> list;
    program_->get_Steps(list.GetAddressOf());
    for (LONG n = 1; n <= steps; ++n) {
      ComPtr<IQuelmorVekStep> step;
      if (list->get_Item(n, step.GetAddressOf()) != S_OK) return;
      step->put_Value(0.5 + n * 0.001);
      step->put_Time(0.01);
      step->put_Enabled(VARIANT_TRUE);
      step->put_Trigger(n % 2 ? VARIANT_TRUE : VARIANT_FALSE);
      steps_.push_back(step);
    }
    // The transcript of one upload is what the raw client replays.
    driverLoad_->ClearTranscript();
    if (!Driver()) return;
    for (std::string& line : driverLoad_->Transcript()) lines_.push_back(line + "\n");
    // The driver's own VISA session replays it too: what the driver adds
    // beyond the I/O library.
    ComPtr<IUnknown> visa;
    if (driver_->get_VisaSession(visa.GetAddressOf()) != S_OK || !visa ||
        visa->QueryInterface(IID_PPV_ARGS(message_.GetAddressOf())) != S_OK)
      return;
    for (const std::string& line : lines_) {
      const std::string text = line.substr(0, line.size() - 1);
      visaLines_.push_back({Bstr(vek::com::Utf8ToUtf16(text)), text.back() == '?'});
    }
    raw_ = std::make_unique<RawClient>(rawLoad_->TcpPort());
    ok_ = raw_->ok() && lines_.size() == static_cast<std::size_t>(steps) + 3;
  }
  ~Upload() {
    message_ = nullptr;
    steps_.clear();
    program_ = nullptr;
    programs_ = nullptr;
    if (driver_) driver_->Close();
    driver_ = nullptr;
    raw_.reset();
  }

  bool ok() const { return ok_; }

  bool Driver() {
    if (program_->Send2() != S_OK) return false;
    for (const auto& step : steps_)
      if (step->Send() != S_OK) return false;
    QuelmorVekExecutionStateEnum state{};
    LONG program = 0, step = 0, loop = 0;
    double elapsed = 0;
    return programs_->QueryExecutionState(&state, &program, &step, &loop, &elapsed) == S_OK;
  }
  bool Raw() { return raw_->Replay(lines_); }
  bool Visa() {
    for (const auto& [text, query] : visaLines_) {
      LONG count = 0;
      if (message_->WriteString(text, &count) != S_OK) return false;
      if (query) {
        Bstr reply;
        if (message_->ReadString(256, reply.GetAddressOf()) != S_OK) return false;
      }
    }
    return true;
  }

 private:
  ProcessorSplit processors_;
  std::unique_ptr<vek::vekload::VirtualLoad> driverLoad_, rawLoad_;
  ComPtr<IQuelmorVek> driver_;
  ComPtr<IQuelmorVekPrograms> programs_;
  ComPtr<IQuelmorVekProgram2> program_;
  std::vector<ComPtr<IQuelmorVekStep>> steps_;
  std::vector<std::string> lines_;
  ComPtr<IMessage> message_;
  std::vector<std::pair<Bstr, bool>> visaLines_;
  std::unique_ptr<RawClient> raw_;
  bool ok_ = false;
};

void UploadVsRaw(benchmark::State& state, LONG number, LONG steps) {
  Upload upload(number, steps);
  if (!upload.ok()) {
    state.SkipWithError("upload could not be prepared");
    return;
  }
  std::vector<double> driver, raw, ratio, visa;
  double driverCpu = 0, rawCpu = 0, driverSys = 0, rawSys = 0, driverLoad = 0, rawLoad = 0;
  bool driverFirst = true;
  for (auto _ : state) {
    // Alternate which goes first, so neither always finds the caches warm.
    double driverMs = 0, rawMs = 0;
    bool ok = true;
    for (int turn = 0; turn < 2; ++turn) {
      const bool isDriver = (turn == 0) == driverFirst;
      const double l0 = OtherThreadsCpuMicros();
      const double s0 = ThreadSysMicros();
      const auto t0 = Clock::now();
      const double c0 = ThreadCpuMicros();
      ok = (isDriver ? upload.Driver() : upload.Raw()) && ok;
      (isDriver ? driverCpu : rawCpu) += ThreadCpuMicros() - c0;
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      (isDriver ? driverSys : rawSys) += ThreadSysMicros() - s0;
      (isDriver ? driverLoad : rawLoad) += OtherThreadsCpuMicros() - l0;
      (isDriver ? driverMs : rawMs) = ms;
    }
    driverFirst = !driverFirst;
    const auto v0 = Clock::now();
    ok = upload.Visa() && ok;
    visa.push_back(std::chrono::duration<double, std::milli>(Clock::now() - v0).count());
    if (!ok) {
      state.SkipWithError("upload failed");
      return;
    }
    driver.push_back(driverMs);
    raw.push_back(rawMs);
    ratio.push_back(driverMs / rawMs);
    state.SetIterationTime(driverMs / 1e3);
  }
  if (driver.empty()) return;
  state.counters["driver_ms"] = Median(driver);
  state.counters["raw_ms"] = Median(raw);
  // Each pair ran under the same machine load: the median of their ratios.
  state.counters["driver_to_raw"] = Median(ratio);  // target <= 1.1
  // The same messages written through the driver's VISA session directly.
  state.counters["visa_only_ms"] = Median(visa);
  // The client's own processor time per message, which the load's share of
  // the loopback hides from the wall-clock figures.
  const double messages = static_cast<double>(steps + 3) * static_cast<double>(driver.size());
  state.counters["driver_cpu_us"] = driverCpu / messages;
  state.counters["raw_cpu_us"] = rawCpu / messages;
  state.counters["driver_sys_us"] = driverSys / messages;
  state.counters["raw_sys_us"] = rawSys / messages;
  state.counters["driver_load_cpu_us"] = driverLoad / messages;
  state.counters["raw_load_cpu_us"] = rawLoad / messages;
}

void BM_NormalProgramUpload(benchmark::State& state) { UploadVsRaw(state, 1, 256); }
void BM_FastProgramUpload(benchmark::State& state) { UploadVsRaw(state, 11, 1024); }

BENCHMARK(BM_NormalProgramUpload)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastProgramUpload)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vek::bench::RunWithComponents(argc, argv, {"vek_visa.so", "vek_iviconfigstore.so", "QuelmorVek.so"});
}
