// The driver's attribute path:
// - a cached attribute read (target <= 100 ns: no system call, no allocation);
// - an attribute write with its status poll over loopback against the same
//   bytes exchanged on a raw socket with the same virtual load (target <= 1.2x);
// - the exchange turn every exchange takes, with no other program about (and
//   the resource's VISA lock, for comparison).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include "support/bench_env.h"
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "com/activation.h"
#include "com/bstr.h"
#include "framework/attribute_access.h"
#include "framework/exchange_turn.h"
#include "framework/state_cache.h"
#include "vekload/virtual_load.h"

namespace {

constexpr IID kInputInterface = vek::com::Guid("{3FE49025-C926-4D0D-8043-12232B92070B}");
// Two values of one width, so every write changes the setting and goes out.
constexpr double kValues[2] = {1.5, 2.5};
constexpr std::string_view kWrites[2] = {"CURR 1.50000\n", "CURR 2.50000\n"};
constexpr std::string_view kPoll = "SYST:ERR?\n";

vek::vekload::VirtualLoad* g_load = nullptr;

// A plain loopback connection to a load, set up as the VISA library does.
int ConnectRaw(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// The bytes of one write and its status poll, and the poll's reply.
bool RawExchange(int fd, std::string_view write) {
  if (::send(fd, write.data(), write.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(write.size()) ||
      ::send(fd, kPoll.data(), kPoll.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kPoll.size()))
    return false;
  char reply[256];
  for (;;) {
    const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
    if (n <= 0) return false;
    if (reply[n - 1] == '\n') return true;
  }
}

void BM_CachedAttributeRead(benchmark::State& state) {
  CDriverSession session;
  CInstrumentIo io;  // never opened: a cached read makes no exchange
  CAttributeAccess access(session, io);
  access.SetInitialized(true);
  access.SetModelType(33);
  CStateCache entry(u"CurrentLimit", u"TCPIP0::127.0.0.1::5025::SOCKET", u"CH1");
  entry.SetReal(1.5);
  // A constant as the driver's properties pass it: a bare literal would time
  // its length count on every call.
  static constexpr std::u16string_view kMethod = u"get_CurrentLimit";
  double value = 0;
  for (auto _ : state) {
    const HRESULT hr = access.GetAttributeReal(&entry, "CURR?", &value, 0, kInputInterface, kMethod);
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(value);
  }
  if (value != 1.5) state.SkipWithError("not answered from the cache");
}
BENCHMARK(BM_CachedAttributeRead);

// The entry alone, for reference.
void BM_CacheEntryRead(benchmark::State& state) {
  CStateCache entry(u"CurrentLimit", u"TCPIP0::127.0.0.1::5025::SOCKET", u"CH1");
  entry.SetReal(1.5);
  for (auto _ : state) benchmark::DoNotOptimize(entry.GetReal());
}
BENCHMARK(BM_CacheEntryRead);

// An entry made and given back, as a channel's twenty are at Initialize and
// Close: the shared section and the bookkeeping of who holds it.
void BM_CacheEntryOpenClose(benchmark::State& state) {
  for (auto _ : state) {
    CStateCache entry(u"CurrentLimit", u"TCPIP0::127.0.0.1::5025::SOCKET", u"CH1");
    benchmark::DoNotOptimize(entry.HasSection());
  }
}
BENCHMARK(BM_CacheEntryOpenClose)->Unit(benchmark::kMicrosecond);

// The same while another holder keeps the entry open: an open that joins.
void BM_CacheEntryJoinLeave(benchmark::State& state) {
  CStateCache held(u"CurrentLimit", u"TCPIP0::127.0.0.1::5025::SOCKET", u"CH1");
  for (auto _ : state) {
    CStateCache entry(u"CurrentLimit", u"TCPIP0::127.0.0.1::5025::SOCKET", u"CH1");
    benchmark::DoNotOptimize(entry.HasSection());
  }
}
BENCHMARK(BM_CacheEntryJoinLeave)->Unit(benchmark::kMicrosecond);

// Opens `io` on the virtual load, or marks the benchmark skipped.
bool OpenLoad(CInstrumentIo& io, benchmark::State& state) {
  try {
    io.Open(vek::com::Utf8ToUtf16(g_load->TcpResource()), 0, 2000);
    return true;
  } catch (const CViException&) {
    state.SkipWithError("cannot open the virtual load");
    return false;
  }
}

void BM_AttributeWriteWithStatusPoll(benchmark::State& state) {
  CDriverSession session;
  CInstrumentIo io;
  if (!OpenLoad(io, state)) return;
  session.CurrentOptions().QueryInstrStatus = true;
  // As the driver does: every exchange takes the resource's turn.
  io.SetDriverSession(&session);
  session.SetExchangeTurn(std::make_unique<CExchangeTurn>(io.GetResourceName()));
  CAttributeAccess access(session, io);
  access.SetInitialized(true);
  access.SetModelType(33);
  CStateCache entry(u"CurrentLimit", io.GetResourceName(), u"CH1");
  std::size_t i = 0;
  for (auto _ : state) {
    const HRESULT hr = access.SetAttributeReal(&entry, "CURR", kValues[i++ & 1], 0, 100, kInputInterface,
                                               u"put_CurrentLimit");
    if (hr != S_OK) {
      state.SkipWithError("write failed");
      break;
    }
  }
  io.Close();
}
BENCHMARK(BM_AttributeWriteWithStatusPoll)->UseRealTime();

// The exchange turn alone, taken and given back with no other program on the
// resource: what each exchange pays for sharing the instrument.
void BM_ExchangeTurnAlone(benchmark::State& state) {
  CExchangeTurn turn(u"TCPIP0::127.0.0.1::5025::SOCKET");
  if (!turn.HasSection()) state.SkipWithError("no section");
  for (auto _ : state) {
    benchmark::DoNotOptimize(turn.Take(0));
    turn.Give();
  }
}
BENCHMARK(BM_ExchangeTurnAlone);

// For comparison, the resource's VISA lock taken and given back around an
// exchange: two system calls on the lock file each time.
void BM_VisaLockAlone(benchmark::State& state) {
  CInstrumentIo io;
  if (!OpenLoad(io, state)) return;
  IMessage* session = io.Session();
  for (auto _ : state) {
    vek::com::Bstr key;
    if (session->LockRsrc(EXCLUSIVE_LOCK, 2000, nullptr, key.GetAddressOf()) != S_OK || session->UnlockRsrc() != S_OK) {
      state.SkipWithError("lock failed");
      break;
    }
  }
  io.Close();
}
BENCHMARK(BM_VisaLockAlone);

void BM_RawSocketWriteAndPoll(benchmark::State& state) {
  const int fd = ConnectRaw(g_load->TcpPort());
  if (fd < 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    if (!RawExchange(fd, kWrites[i++ & 1])) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  ::close(fd);
}
BENCHMARK(BM_RawSocketWriteAndPoll)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vek::bench::RunWithComponents(argc, argv, {"vek_visa.so"}, [](const std::function<void()>& run) {
    vek::vekload::VirtualLoad load;
    load.StartTcp();
    g_load = &load;
    run();
    g_load = nullptr;
    load.Stop();
  });
}
