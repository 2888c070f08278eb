// The session lock taken around every driver call and the VISA session's
// lock around every I/O call: one uncontended lock and unlock of each kind,
// beside the call it guards (an attribute write with its status poll, tens
// of microseconds: bench_driver_cache). A hand-made futex lock measured
// 16.4 against std::mutex's 22.6 ns here, and its re-entrant form 23.9 ns:
// nothing a user could see on a call of 44 us.
#include <benchmark/benchmark.h>

#include <mutex>

#include "sys/recursive_mutex.h"

namespace {

template <class Mutex>
void BM_LockUnlock(benchmark::State& state) {
  Mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    benchmark::ClobberMemory();
    mutex.unlock();
  }
}
BENCHMARK(BM_LockUnlock<std::mutex>);
BENCHMARK(BM_LockUnlock<std::recursive_mutex>);
BENCHMARK(BM_LockUnlock<vek::sys::RecursiveMutex>);

}  // namespace

BENCHMARK_MAIN();
