// Upload and download of all 100 setup memories through the setup-memory
// tool's SCPI link (VISA session, lock per operation, error polls), against
// replaying the very same commands on a raw loopback socket, in one run on
// the same virtual load. Target: the link at most 1.2x the raw replay.
// BM_LinkVsRawReplay reports both times and their ratio as counters.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "cobbet/MemoryTransfer.h"
#include "cobbet/XmlDocData.h"
#include "com/activation.h"
#include "com/bstr.h"
#include "support/bench_env.h"
#include "vekload/virtual_load.h"

namespace {

using Clock = std::chrono::steady_clock;
using vek::cobbet::CMemoryTransfer;
using vek::cobbet::ETransferDirection;

// One transfer each way of memories 0 to 99.
bool LinkRound(IResourceManager* manager, const std::u16string& resource, vek::cobbet::CXmlDocData& data) {
  // Stays false: the rounds are meant to run to their end, and any other outcome fails the round.
  const std::atomic<bool> cancel{false};
  for (ETransferDirection direction : {ETransferDirection::kUpload, ETransferDirection::kDownload}) {
    CMemoryTransfer transfer(manager, resource, direction);
    if (transfer.Run(data.Memories(), 0, 99, cancel).Outcome != vek::cobbet::ETransferOutcome::kCompleted) return false;
  }
  return true;
}

// A blocking loopback client that connects in its constructor; Ok() must be checked before
// anything is sent or read.
class RawConnection {
 public:
  explicit RawConnection(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Without TCP_NODELAY, Nagle's algorithm could hold a small command back until earlier data is
    // acknowledged, which would inflate the raw time.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  bool Ok() const { return ok_; }

  bool Send(const std::string& line) {
    // Command and line end go out in a single write, so each command costs one system call. A
    // short write counts as a failure.
    const std::string message = line + "\n";
    return ::write(fd_, message.data(), message.size()) == static_cast<ssize_t>(message.size());
  }
  // Drops one reply up to its line end and keeps what follows for the next call: with "0\n1\n"
  // buffered, the first call leaves "1\n". A closed connection or a read error gives false.
  bool ReadLine() {
    for (;;) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        buffer_.erase(0, end + 1);
        return true;
      }
      char chunk[4096];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::string buffer_;
};

// The recorded commands, one connection per transfer as the link has.
bool RawRound(uint16_t port, const std::vector<std::vector<std::string>>& transfers) {
  for (const auto& lines : transfers) {
    // Closed at the end of each pass, so the next transfer opens a fresh connection and the raw
    // side pays for connecting too.
    RawConnection connection(port);
    if (!connection.Ok()) return false;
    for (const std::string& line : lines) {
      if (!connection.Send(line)) return false;
      // A line with a question mark is taken as a query with a one-line reply. Waiting for it
      // before the next command charges the round trip to the raw side as well.
      if (line.find('?') != std::string::npos && !connection.ReadLine()) return false;
    }
  }
  return true;
}

void BM_LinkVsRawReplay(benchmark::State& state) {
  vek::vekload::VirtualLoad load;
  const uint16_t port = load.StartTcp();
  const std::u16string resource = vek::com::Utf8ToUtf16(load.TcpResource());
  vek::com::ComPtr<IResourceManager> manager;
  if (FAILED(vek::com::CreateInstance(kVisaGlobalRMProgId, &manager))) {
    state.SkipWithError("no VISA resource manager");
    return;
  }
  vek::cobbet::CXmlDocData data;
  data.ResetMemories();

  // What the link sends, transfer by transfer, recorded once.
  std::vector<std::vector<std::string>> transfers;
  for (ETransferDirection direction : {ETransferDirection::kUpload, ETransferDirection::kDownload}) {
    // Cleared for each direction, so that each entry of transfers holds the commands of one
    // transfer only.
    load.ClearTranscript();
    const std::atomic<bool> cancel{false};
    CMemoryTransfer transfer(manager.Get(), resource, direction);
    transfer.Run(data.Memories(), 0, 99, cancel);
    transfers.push_back(load.Transcript());
  }

  double linkSeconds = 0;
  double rawSeconds = 0;
  for (auto _ : state) {
    // Both sides run back to back in each iteration, so a slow spell of the machine tends to touch
    // both and disturbs the ratio less.
    const auto t0 = Clock::now();
    if (!LinkRound(manager.Get(), resource, data)) {
      state.SkipWithError("link transfer failed");
      return;
    }
    const auto t1 = Clock::now();
    if (!RawRound(port, transfers)) {
      state.SkipWithError("raw replay failed");
      return;
    }
    const auto t2 = Clock::now();
    linkSeconds += std::chrono::duration<double>(t1 - t0).count();
    rawSeconds += std::chrono::duration<double>(t2 - t1).count();
    // Only the link's time is reported as the iteration time; the raw replay shows up in the
    // counters alone.
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["link_ms"] = linkSeconds / n * 1000.0;
  state.counters["raw_ms"] = rawSeconds / n * 1000.0;
  // A ratio of totals, not a mean of ratios: link times of 30 and 50 ms against raw times of 20
  // and 50 ms give 80 / 70, about 1.14, where the mean would be 1.25.
  state.counters["ratio"] = rawSeconds > 0 ? linkSeconds / rawSeconds : 0.0;
  state.counters["commands"] = static_cast<double>(transfers[0].size() + transfers[1].size());
}
// The minimum of two seconds is measured in the manual time, so the raw replays lengthen the run
// beyond it.
BENCHMARK(BM_LinkVsRawReplay)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return vek::bench::RunWithComponents(argc, argv, {"vek_visa.so"});
}
