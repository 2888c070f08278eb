// pyvisa-py against the virtual load: a write followed by a query (two small
// messages in a row) against a query alone, in the same run.
// Target: write-then-query <= 2x a query alone. A server that delays its
// acknowledgement of the write holds the query back in the client (Nagle)
// for the delayed-acknowledgement time, some 40 ms.
// BM_PyvisaWriteThenQuery reports both times and their ratio as counters.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "vekload/virtual_load.h"

namespace {

struct Times {
  double query = -1;        // seconds per query alone
  double write_query = -1;  // seconds per write and query
};

// Both patterns, timed inside one pyvisa-py process on one connection.
Times PyvisaTimes(const std::string& resource, int n) {
  const std::string script =
      "import sys,time,pyvisa\n"
      "rm=pyvisa.ResourceManager('@py')\n"
      "i=rm.open_resource(sys.argv[1])\n"
      "i.read_termination='\\n'\n"
      "i.write_termination='\\n'\n"
      "n=int(sys.argv[2])\n"
      "i.query('*IDN?')\n"
      "t=time.perf_counter()\n"
      "for _ in range(n): i.query('CURR?')\n"
      "q=(time.perf_counter()-t)/n\n"
      "t=time.perf_counter()\n"
      "for _ in range(n):\n"
      "    i.write('CURR 1.5')\n"
      "    i.query('CURR?')\n"
      "wq=(time.perf_counter()-t)/n\n"
      "print(q, wq)\n"
      "i.close()\n";
  char path_template[] = "/tmp/vekbench-pyvisa-wq-XXXXXX";
  const int fd = mkstemp(path_template);
  if (fd < 0) return {};
  const bool written = ::write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  ::close(fd);
  Times times;
  if (written) {
    // The system interpreter carries the Debian pyvisa packages.
    const std::string command = "timeout 120 /usr/bin/python3 " + std::string(path_template) + " '" + resource +
                                "' " + std::to_string(n) + " 2>/dev/null";
    if (FILE* p = ::popen(command.c_str(), "r")) {
      if (std::fscanf(p, "%lf %lf", &times.query, &times.write_query) != 2) times = {};
      ::pclose(p);
    }
  }
  ::unlink(path_template);
  return times;
}

void BM_PyvisaWriteThenQuery(benchmark::State& state) {
  vek::vekload::VirtualLoad load;
  load.StartTcp();
  constexpr int kRounds = 300;
  const Times t = PyvisaTimes(load.TcpResource(), kRounds);
  if (t.query <= 0 || t.write_query <= 0) {
    state.SkipWithError("pyvisa-py not available");
    return;
  }
  for (auto _ : state) state.SetIterationTime(t.write_query);
  state.counters["query_us"] = t.query * 1e6;
  state.counters["write_query_us"] = t.write_query * 1e6;
  state.counters["ratio"] = t.write_query / t.query;  // target <= 2
}
BENCHMARK(BM_PyvisaWriteThenQuery)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
