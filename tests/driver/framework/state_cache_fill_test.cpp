// A value read from the instrument (a fill) against stores of the same entry
// by other sessions, threads and processes: a fill never becomes the current
// value while a store that began before it is under way, or when one ended
// while it read; a store whose process died counts as ended.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "framework/state_cache.h"
#include "framework/state_cache_section.h"
#include "testsupport/child_process.h"

namespace {

using vek::test::ForkChild;
using vek::test::ProcessSignal;
using vek::test::WaitChild;

constexpr double kOld = 1.5;  // what the instrument held before the store
constexpr double kNew = 2.5;  // what the store sends

std::unique_ptr<CStateCache> Session() {
  return std::make_unique<CStateCache>(u"CurrentLimit", u"GPIB0::1::INSTR", u"CH1");
}

// Runs jobs on a thread of its own, one at a time, each to its end: the
// writing session lives there.
class Worker {
 public:
  Worker() : thread_([this] { Loop(); }) {}
  ~Worker() {
    Run(nullptr);
    thread_.join();
  }
  void Run(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = std::move(job);
    posted_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !posted_; });
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return posted_; });
      const bool stop = !job_;
      if (job_) job_();
      posted_ = false;
      changed_.notify_all();
      if (stop) return;
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool posted_ = false;
  std::thread thread_;
};

enum class Step { kBeginStore, kCompleteStore, kAbortStore, kBeginFill, kCompleteFill };

struct FillCase {
  const char* name;
  std::vector<Step> steps;
  double fill_reads;             // what the fill read from the instrument
  std::optional<double> result;  // the entry's value at the end (none: no value)
};

TEST(StateCacheFill, AFillNeverOutlivesAStoreOfAnotherSessionOnAnotherThread) {
  using enum Step;
  const FillCase cases[] = {
      {"fill completes while the store is under way", {kBeginStore, kBeginFill, kCompleteFill, kCompleteStore}, kOld, kNew},
      {"store completes before the fill", {kBeginStore, kBeginFill, kCompleteStore, kCompleteFill}, kOld, kNew},
      {"fill begun before the store", {kBeginFill, kBeginStore, kCompleteFill, kCompleteStore}, kOld, kNew},
      {"fill begun before the store ends after it", {kBeginFill, kBeginStore, kCompleteStore, kCompleteFill}, kOld, kNew},
      // A failed exchange may have reached the instrument or not.
      {"store fails while the fill reads", {kBeginStore, kBeginFill, kAbortStore, kCompleteFill}, kOld, std::nullopt},
      {"fill after a failed store", {kBeginStore, kAbortStore, kBeginFill, kCompleteFill}, kOld, kOld},
      {"fill after a completed store", {kBeginStore, kCompleteStore, kBeginFill, kCompleteFill}, kNew, kNew},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = Session();
    Worker worker;
    std::unique_ptr<CStateCache> writer;
    std::optional<CStateCache::Pending> store;
    worker.Run([&] {
      writer = Session();
      writer->SetReal(kOld);
    });
    ASSERT_EQ(reader->GetReal(), kOld);
    std::optional<CStateCache::Pending> fill;
    bool under_way = false;
    for (Step step : c.steps) {
      switch (step) {
        case kBeginStore:
          worker.Run([&] { store.emplace(writer->BeginStore(CStateCache::RealRecord(kNew))); });
          ASSERT_TRUE(store->changed);
          under_way = true;
          break;
        case kCompleteStore:
          worker.Run([&] {
            writer->CompleteStore(*store, CStateCache::RealRecord(kNew));
            store.reset();
          });
          under_way = false;
          break;
        case kAbortStore:
          worker.Run([&] { store.reset(); });
          under_way = false;
          break;
        case kBeginFill:
          fill.emplace(reader->BeginFill());
          break;
        case kCompleteFill:
          reader->CompleteStore(*fill, CStateCache::RealRecord(c.fill_reads));
          fill.reset();
          break;
      }
      if (under_way) {
        EXPECT_FALSE(reader->EqualsReal(kOld)) << "the old value is valid while the store is under way";
      }
    }
    bool valid = false;
    const double held = reader->GetReal(&valid);
    EXPECT_EQ(valid, c.result.has_value());
    if (valid && c.result) {
      EXPECT_EQ(held, *c.result);
    }
    worker.Run([&] { writer.reset(); });
  }
}

// The store runs in another process, which waits between its begin and its
// completion as a writer held up before its command goes out.
TEST(StateCacheFill, AFillNeverOutlivesAStoreOfAnotherProcess) {
  auto reader = Session();
  reader->SetReal(kOld);
  ProcessSignal begun, go;
  const pid_t writer = ForkChild([&] {
    auto own = Session();
    const CStateCache::Pending store = own->BeginStore(CStateCache::RealRecord(kNew));
    begun.Raise();
    if (!go.Wait()) return 1;
    return own->CompleteStore(store, CStateCache::RealRecord(kNew)) ? 0 : 2;
  });
  ASSERT_GT(writer, 0);
  ASSERT_TRUE(begun.Wait());

  {
    const CStateCache::Pending fill = reader->BeginFill();
    reader->CompleteStore(fill, CStateCache::RealRecord(kOld));  // read before the store's command went out
  }
  EXPECT_FALSE(reader->EqualsReal(kOld));
  go.Raise();
  EXPECT_EQ(WaitChild(writer), 0);
  bool valid = false;
  EXPECT_EQ(reader->GetReal(&valid), kNew);
  EXPECT_TRUE(valid);
}

// A writer killed between its begin and its completion: a fill that read while
// it lived is not kept (the killed store's command may have gone out after
// that read), and fills begun after its death are.
TEST(StateCacheFill, AStoreWhoseProcessWasKilledEndsWithIt) {
  auto reader = Session();
  reader->SetReal(kOld);
  ProcessSignal begun, never;
  const pid_t writer = ForkChild([&] {
    auto own = Session();
    const CStateCache::Pending store = own->BeginStore(CStateCache::RealRecord(kNew));
    if (!store.changed) return 1;
    begun.Raise();
    never.Wait(std::chrono::milliseconds(60000));
    return 0;
  });
  ASSERT_GT(writer, 0);
  ASSERT_TRUE(begun.Wait());

  std::optional<CStateCache::Pending> overlapping(reader->BeginFill());
  ASSERT_EQ(kill(writer, SIGKILL), 0);
  EXPECT_EQ(WaitChild(writer), 128 + SIGKILL);
  reader->CompleteStore(*overlapping, CStateCache::RealRecord(kOld));
  overlapping.reset();
  EXPECT_FALSE(reader->EqualsReal(kOld));

  for (double read : {kNew, kOld}) {
    {
      const CStateCache::Pending fill = reader->BeginFill();
      EXPECT_TRUE(reader->CompleteStore(fill, CStateCache::RealRecord(read)));
    }
    bool valid = false;
    EXPECT_EQ(reader->GetReal(&valid), read);
    EXPECT_TRUE(valid);
  }
}

// More stores under way at once than the entry has slots for: the ones
// without a slot hold fills off all the same, until they end.
TEST(StateCacheFill, StoresBeyondTheSlotsAlsoHoldFillsOff) {
  auto reader = Session();
  reader->SetReal(kOld);
  std::vector<std::unique_ptr<CStateCache>> writers;
  std::vector<CStateCache::Pending> stores;
  for (std::size_t i = 0; i < CACHE_SECTION::kStoreSlots + 2; ++i) {
    writers.push_back(Session());
    stores.push_back(writers.back()->BeginStore(CStateCache::RealRecord(kNew + static_cast<double>(i))));
  }
  // The stores with slots end first: those beyond them are still under way.
  for (std::size_t i = 0; i < CACHE_SECTION::kStoreSlots; ++i) stores[i] = CStateCache::Pending();
  {
    const CStateCache::Pending fill = reader->BeginFill();
    EXPECT_FALSE(reader->CompleteStore(fill, CStateCache::RealRecord(kOld)));
  }
  stores.clear();
  const CStateCache::Pending fill = reader->BeginFill();
  EXPECT_TRUE(reader->CompleteStore(fill, CStateCache::RealRecord(kOld)));
  EXPECT_EQ(reader->GetReal(), kOld);
}

// Two stores under way at once whose commands went out in the order they
// began: the first ends last, unable to keep its value; the instrument holds
// that value, so the entry may not keep the second's.
TEST(StateCacheFill, AStoreThatCannotKeepItsValueLeavesNone) {
  auto first = Session();
  auto second = Session();
  first->SetReal(kOld);
  {
    const CStateCache::Pending a = first->BeginStore(CStateCache::RealRecord(2.0));
    const CStateCache::Pending b = second->BeginStore(CStateCache::RealRecord(kNew));
    EXPECT_TRUE(second->CompleteStore(b, CStateCache::RealRecord(kNew)));
    EXPECT_FALSE(first->CompleteStore(a, CStateCache::RealRecord(2.0)));
  }
  EXPECT_FALSE(first->IsValid());
  EXPECT_TRUE(second->SetReal(kNew));  // sent again
}

}  // namespace
