// A "*IDN?" round trip over loopback TCP: through the VISA library's IMessage
// (resource manager created by "VISA.GlobalRM"), through a raw socket with the
// same bytes, and through pyvisa-py on the same server. BM_VisaSerialQuery
// does the same over a pseudo-terminal (count its system calls with strace).
// Targets: IMessage <= 1.02x the raw socket in wall time and 1.05x in CPU; >= 10x faster than pyvisa-py.
// BM_VisaVsRaw and BM_PyvisaQuery report the ratios as counters; the latter
// also the clients' processor time per query, which the loopback round trip
// (the same for both) does not hide.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "com/activation.h"
#include "com/bstr.h"
#include "visa/visacom.h"

namespace {

using vek::com::Bstr;
using vek::com::ComPtr;
using Clock = std::chrono::steady_clock;

// 31 bytes go out for this reply, newline included; sizeof also counts the terminating null, hence
// the "sizeof kIdentity - 1" in the servers and in both clients' length checks.
constexpr char kIdentity[] = "QUELMOR,VEK506TA,QV000001,1.09\n";

// Answers every "*IDN?" line on every connection. One thread serves them all,
// so every client's round trip goes through the same thread.
class IdnServer {
 public:
  IdnServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0 in addr, so the kernel picks a free one at bind, and getsockname reads
    // it back for port() and Resource().
    socklen_t len = sizeof addr;
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 8);
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    // Started last, because Serve polls listen_fd_ and stop_ as soon as it runs.
    thread_ = std::thread([this] { Serve(); });
  }
  // The byte in the pipe makes Serve's poll return and leave its loop; the descriptors are closed
  // after the join, so the thread does not poll a number that was closed or reused.
  ~IdnServer() {
    (void)!::write(stop_[1], "x", 1);
    thread_.join();
    for (int fd : {listen_fd_, stop_[0], stop_[1]}) ::close(fd);
  }
  int port() const { return port_; }
  std::string Resource() const { return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET"; }

 private:
  // pending keeps the bytes after the last newline, because TCP may deliver a command in pieces.
  struct Client {
    int fd;
    std::string pending;
  };

  void Serve() {
    std::vector<Client> clients;
    std::vector<pollfd> fds;
    char buf[4096];
    for (;;) {
      // Rebuilt on each pass: slot 0 is the stop pipe, slot 1 the listener, and clients[k] sits at
      // fds[k + 2]. The read loop below relies on this offset.
      fds.assign({{stop_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}});
      for (const auto& c : clients) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) break;
      if (fds[1].revents) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        int one = 1;
        if (fd >= 0) {
          ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          // A client added here has no slot in fds until the next pass. It goes at the end of the
          // vector, so the indexes of the clients already polled stay valid.
          clients.push_back({fd, {}});
        }
      }
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        Client& c = clients[i - 2];
        ssize_t n = ::read(c.fd, buf, sizeof buf);
        if (n <= 0) {
          ::close(c.fd);
          // Marked, not erased, since erasing inside the loop would shift the later clients away
          // from their fds slots. The erase_if after the loop drops the marked ones.
          c.fd = -1;
          continue;
        }
        c.pending.append(buf, static_cast<std::size_t>(n));
        // One read can hold several commands or part of one: "*IDN?\n*ID" gives one reply and
        // leaves "*ID" pending until the rest arrives.
        for (std::size_t nl; (nl = c.pending.find('\n')) != std::string::npos;) {
          // The whole line must match, so "*IDN?\r" is consumed without a reply.
          bool idn = c.pending.compare(0, nl, "*IDN?") == 0;
          c.pending.erase(0, nl + 1);
          if (idn) (void)!::write(c.fd, kIdentity, sizeof kIdentity - 1);
        }
      }
      std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    }
    for (const auto& c : clients) ::close(c.fd);
  }

  int listen_fd_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// Answers "*IDN?" lines on the master side of a pseudo-terminal, whose other
// side is a serial resource.
class PtyIdnServer {
 public:
  // On a failed step the constructor returns before the thread starts; ok() then reports false,
  // and the destructor closes whatever was opened.
  PtyIdnServer() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    if (const char* name = ::ptsname(master_)) path_ = name;
    if (::pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { Serve(); });
  }
  ~PtyIdnServer() {
    // The thread runs only if the whole setup succeeded, so joinable() also tells that the stop
    // pipe exists.
    if (thread_.joinable()) {
      (void)!::write(stop_[1], "x", 1);
      thread_.join();
    }
    for (int fd : {master_, stop_[0], stop_[1]})
      if (fd >= 0) ::close(fd);
  }
  bool ok() const { return thread_.joinable() && !path_.empty(); }
  std::string Resource() const { return "ASRL" + path_ + "::INSTR"; }

 private:
  void Serve() {
    std::string pending;
    char buf[4096];
    for (;;) {
      pollfd fds[] = {{stop_[0], POLLIN, 0}, {master_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[0].revents) break;
      if (!fds[1].revents) continue;
      ssize_t n = ::read(master_, buf, sizeof buf);
      // The pause polls the stop pipe alone, for at most 10 ms, so a stop request cuts it short
      // and the next pass of the loop sees it.
      if (n <= 0) {
        // No slave open yet (or it closed): wait instead of spinning on EIO.
        ::poll(fds, 1, 10);
        continue;
      }
      pending.append(buf, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        bool idn = pending.compare(0, nl, "*IDN?") == 0;
        pending.erase(0, nl + 1);
        if (idn) (void)!::write(master_, kIdentity, sizeof kIdentity - 1);
      }
    }
  }

  int master_ = -1;
  int stop_[2] = {-1, -1};
  std::string path_;
  std::thread thread_;
};

// The library set up once per process in a private state directory.
class Environment {
 public:
  // Built on the first call and destroyed at process exit, so the benchmarks share one server and
  // one registration of the library.
  static Environment& Get() {
    static Environment env;
    return env;
  }
  bool ok() const { return ok_; }
  IdnServer& server() { return server_; }

  ComPtr<IMessage> OpenSession() { return OpenSession(server_.Resource()); }
  // Gives an empty pointer when a step fails, which callers test before use. The resource manager
  // is released on return; the session lives on through the IMessage pointer.
  ComPtr<IMessage> OpenSession(const std::string& resource) {
    ComPtr<IResourceManager> rm;
    if (FAILED(vek::com::CreateInstance(kVisaGlobalRMProgId, &rm))) return {};
    ComPtr<IVisaSession> session;
    if (FAILED(rm->Open(Bstr::FromUtf8(resource), NO_LOCK, 2000, Bstr(u""), session.GetAddressOf())))
      return {};
    return session.As<IMessage>();
  }

  ~Environment() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(state_dir_, ec);
  }

 private:
  Environment() {
    char dir_template[] = "/tmp/vekbench-visa-XXXXXX";
    if (const char* dir = mkdtemp(dir_template)) state_dir_ = dir;
    // Set before the module is loaded and registered, so that both already see the private
    // directory.
    setenv("VEK_STATE_DIR", state_dir_.c_str(), 1);
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Two steps up from the executable, then into lib: /b/bench/bench_visa leads to
    // /b/lib/vek_visa.so.
    std::string module = (exe.parent_path().parent_path() / "lib" / "vek_visa.so").string();
    void* h = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    auto reg = reinterpret_cast<PfnDllRegisterServer>(dlsym(h, "DllRegisterServer"));
    // Stays false when the module cannot be loaded, lacks the entry point or refuses to register;
    // the VISA benchmarks then skip with an error.
    ok_ = reg && reg() == S_OK;
    dlclose(h);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }

  std::string state_dir_;
  // Constructed before the constructor's body runs, so the server answers even when ok_ is false.
  // BM_RawSocketQuery depends on this and does not check ok().
  IdnServer server_;
  bool ok_ = false;
};

// The reply must have the full length, newline included, so a truncated answer counts as a failed
// query and not as a fast one. The limit of 256 leaves ample room for the 31 characters.
bool VisaQuery(IMessage* m, const Bstr& command) {
  LONG count = 0;
  Bstr reply;
  return SUCCEEDED(m->WriteString(command, &count)) && SUCCEEDED(m->ReadString(256, reply.GetAddressOf())) &&
         reply.Length() == sizeof kIdentity - 1;
}

class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // ok_ reflects the connect alone. TCP_NODELAY is set afterwards, as on the server's side, so
    // that small writes are not held back to be merged.
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~RawClient() { ::close(fd_); }
  bool ok() const { return ok_; }

  // The same bytes as the library sends and receives.
  bool Query() {
    static constexpr char kCommand[] = "*IDN?\n";
    // MSG_NOSIGNAL turns a closed connection into an error return; without it SIGPIPE would end
    // the process.
    if (::send(fd_, kCommand, sizeof kCommand - 1, MSG_NOSIGNAL) != sizeof kCommand - 1) return false;
    std::size_t got = 0;
    // recv may return part of the reply, so reading goes on until all 31 bytes are in. A result of
    // 0 means that the server closed the connection.
    while (got < sizeof kIdentity - 1) {
      ssize_t n = ::recv(fd_, buf_ + got, sizeof buf_ - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
  char buf_[256];
};

void BM_VisaQuery(benchmark::State& state) {
  auto& env = Environment::Get();
  ComPtr<IMessage> m = env.ok() ? env.OpenSession() : nullptr;
  if (!m) {
    state.SkipWithError("VISA session not available");
    return;
  }
  // No line end here, although the server replies only after a newline: on the socket resource the
  // session has to supply it.
  Bstr command(u"*IDN?");
  for (auto _ : state)
    if (!VisaQuery(m.Get(), command)) state.SkipWithError("query failed");
}
BENCHMARK(BM_VisaQuery);

void BM_RawSocketQuery(benchmark::State& state) {
  RawClient raw(Environment::Get().server().port());
  if (!raw.ok()) {
    state.SkipWithError("connect failed");
    return;
  }
  for (auto _ : state)
    if (!raw.Query()) state.SkipWithError("query failed");
}
BENCHMARK(BM_RawSocketQuery);

// A serial line sends what it is given: the command carries its line end.
void BM_VisaSerialQuery(benchmark::State& state) {
  auto& env = Environment::Get();
  // Declared before the session, so it is destroyed after it: the session is released while the
  // terminal's master side is still open.
  PtyIdnServer pty;
  ComPtr<IMessage> m = env.ok() && pty.ok() ? env.OpenSession(pty.Resource()) : nullptr;
  if (!m) {
    state.SkipWithError("serial VISA session not available");
    return;
  }
  Bstr command(u"*IDN?\n");
  for (auto _ : state)
    if (!VisaQuery(m.Get(), command)) state.SkipWithError("query failed");
}
BENCHMARK(BM_VisaSerialQuery);

// Seconds per query over n queries (or -1 when one fails).
template <class Fn>
double PerQuery(int n, Fn&& query) {
  // n must be positive, as it divides the total. The result is a mean, so one slow query raises
  // it, unlike the medians of BM_VisaVsRaw.
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i)
    if (!query()) return -1;
  return std::chrono::duration<double>(Clock::now() - t0).count() / n;
}

// Counts the calling thread alone: time spent blocked waiting for a reply adds nothing, and
// neither does the server's thread.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Reorders the caller's vector and needs at least one element. With an even count it takes the
// upper of the two middle values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Both ways alternating query by query, so that both see the same machine
// load; medians keep the scheduler's outliers out.
void BM_VisaVsRaw(benchmark::State& state) {
  auto& env = Environment::Get();
  ComPtr<IMessage> m = env.ok() ? env.OpenSession() : nullptr;
  RawClient raw(env.server().port());
  if (!m || !raw.ok()) {
    state.SkipWithError("VISA session not available");
    return;
  }
  Bstr command(u"*IDN?");
  constexpr int kPairs = 500;
  std::vector<double> visa, direct;
  double visa_cpu = 0, raw_cpu = 0;
  for (auto _ : state) {
    double round = 0;
    for (int i = 0; i < kPairs; ++i) {
      // The readings between the two queries end one span and start the next. Each wall span
      // contains one CPU clock reading and each CPU span one wall clock reading, so both sides
      // carry the same overhead; keep this order when changing it.
      auto t0 = Clock::now();
      double c0 = ThreadCpuSeconds();
      bool ok = VisaQuery(m.Get(), command);
      auto t1 = Clock::now();
      double c1 = ThreadCpuSeconds();
      // raw.Query() stands first so that it runs even after a failed VISA query; the other order
      // would short-circuit past it.
      ok = raw.Query() && ok;
      auto t2 = Clock::now();
      double c2 = ThreadCpuSeconds();
      visa_cpu += c1 - c0;
      raw_cpu += c2 - c1;
      if (!ok) {
        state.SkipWithError("query failed");
        return;
      }
      visa.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      direct.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
      round += visa.back();
    }
    // The iteration time is the mean of the VISA half only, from microseconds to seconds: 500
    // queries of 40 us sum to 20000, giving 0.00004 s.
    state.SetIterationTime(round / kPairs / 1e6);
  }
  // Median would read past the end of an empty vector.
  if (visa.empty()) return;
  const double visa_us = Median(visa), raw_us = Median(direct);
  state.counters["visa_us"] = visa_us;
  state.counters["raw_us"] = raw_us;
  state.counters["visa_to_raw"] = visa_us / raw_us;  // target <= 1.02
  // Processor time is a mean over the queries, not a median. Both vectors grow together, so
  // visa.size() is also the count of raw queries.
  state.counters["visa_cpu_us"] = visa_cpu / static_cast<double>(visa.size()) * 1e6;
  state.counters["raw_cpu_us"] = raw_cpu / static_cast<double>(visa.size()) * 1e6;
}
// 20 iterations of 500 pairs give 10000 samples for each side.
BENCHMARK(BM_VisaVsRaw)->Iterations(20)->UseManualTime();

// The negative defaults mean "not measured"; BM_PyvisaQuery tests wall for this.
struct PerQueryCost {
  double wall = -1;  // seconds per query
  double cpu = -1;   // the client's processor seconds per query
};

// pyvisa-py on the same server, timed inside its own process.
PerQueryCost PyvisaPerQuery(const std::string& resource, int n) {
  // The first query runs before the clocks start, so one-time costs stay out of the figures. The
  // script prints wall and processor seconds per query, in the order the fscanf below expects.
  const std::string script =
      "import sys,time,pyvisa\n"
      "rm=pyvisa.ResourceManager('@py')\n"
      "i=rm.open_resource(sys.argv[1])\n"
      "i.read_termination='\\n'\n"
      "i.write_termination='\\n'\n"
      "n=int(sys.argv[2])\n"
      "i.query('*IDN?')\n"
      "t=time.perf_counter()\n"
      "c=time.process_time()\n"
      "for _ in range(n): i.query('*IDN?')\n"
      "print((time.perf_counter()-t)/n, (time.process_time()-c)/n)\n"
      "i.close()\n";
  char path_template[] = "/tmp/vekbench-pyvisa-XXXXXX";
  int fd = mkstemp(path_template);
  if (fd < 0) return {};
  bool written = ::write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  ::close(fd);
  PerQueryCost cost;
  if (written) {
    // The system interpreter carries the Debian pyvisa packages.
    const std::string command = "/usr/bin/python3 " + std::string(path_template) + " '" + resource + "' " +
                                std::to_string(n) + " 2>/dev/null";
    if (FILE* p = ::popen(command.c_str(), "r")) {
      // Unless both numbers arrive, both go back to -1. This covers a missing interpreter or
      // package, whose error text is discarded and which prints no figures.
      if (std::fscanf(p, "%lf %lf", &cost.wall, &cost.cpu) != 2) cost = {};
      ::pclose(p);
    }
  }
  ::unlink(path_template);
  return cost;
}

void BM_PyvisaQuery(benchmark::State& state) {
  auto& env = Environment::Get();
  ComPtr<IMessage> m = env.ok() ? env.OpenSession() : nullptr;
  if (!m) {
    state.SkipWithError("VISA session not available");
    return;
  }
  constexpr int kQueries = 2000;
  const PerQueryCost python = PyvisaPerQuery(env.server().Resource(), kQueries);
  if (python.wall <= 0) {
    state.SkipWithError("pyvisa-py not available");
    return;
  }
  Bstr command(u"*IDN?");
  // The server runs on its own thread, so this thread's time is the client's.
  const double cpu0 = ThreadCpuSeconds();
  // The same number of queries as the script makes, on the same server, after the Python process
  // has ended, so the two do not compete.
  const double visa = PerQuery(kQueries, [&] { return VisaQuery(m.Get(), command); });
  const double visa_cpu = (ThreadCpuSeconds() - cpu0) / kQueries;
  // The measuring is already done; the loop only hands the script's wall time to the library,
  // which is why one iteration is enough.
  for (auto _ : state) state.SetIterationTime(python.wall);
  state.counters["pyvisa_us"] = python.wall * 1e6;
  state.counters["visa_us"] = visa * 1e6;
  // Python's time over ours, so higher is better: 400 us against 20 us gives 20.
  state.counters["speedup"] = python.wall / visa;  // target >= 10
  state.counters["pyvisa_cpu_us"] = python.cpu * 1e6;
  state.counters["visa_cpu_us"] = visa_cpu * 1e6;
  state.counters["cpu_speedup"] = python.cpu / visa_cpu;
}
BENCHMARK(BM_PyvisaQuery)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
