// Step records are kept for reuse per thread: they must survive being made in
// one thread and freed in another, and threads ending with records kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "trellan/StepData.h"

using vek::trellan::STEPDATA;

TEST(StepRecords, CrossThreadFreesAndThreadEndsLoseNothing) {
  std::vector<std::unique_ptr<STEPDATA>> made;
  std::thread maker([&] {
    for (int i = 0; i < 5000; ++i) {
      made.push_back(std::make_unique<STEPDATA>());
      made.back()->Value = static_cast<float>(i);
    }
  });
  maker.join();
  std::thread freer([&] {
    for (int round = 0; round < 3; ++round) {
      std::vector<std::unique_ptr<STEPDATA>> again;
      for (int i = 0; i < 3000; ++i) again.push_back(std::make_unique<STEPDATA>());
      for (auto& step : again) EXPECT_EQ(step->Input, 1) << "a reused record starts as a new one";
    }
    made.clear();  // freed here, more than one thread keeps
  });
  freer.join();
  // This thread reuses what it freed and still gets fresh records.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<STEPDATA>> steps;
    for (int i = 0; i < 2000; ++i) {
      steps.push_back(std::make_unique<STEPDATA>());
      steps.back()->Value = static_cast<float>(round * 10000 + i);
    }
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(steps[i]->Value, static_cast<float>(round * 10000 + i));
  }
}

// Both compilers' ways of telling that the address sanitizer is on.
#if defined(__SANITIZE_ADDRESS__)
#define STEP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STEP_TEST_ASAN 1
#endif
#endif

// A freed record comes back at once from the thread's list, except under the
// address sanitizer, where keeping it would hide a use after its deletion.
TEST(StepRecords, FreeListIsOffUnderTheAddressSanitizer) {
  auto* first = new STEPDATA;
  const auto where = reinterpret_cast<std::uintptr_t>(first);
  delete first;
  auto* second = new STEPDATA;
  const bool reused = reinterpret_cast<std::uintptr_t>(second) == where;
  delete second;
#if defined(STEP_TEST_ASAN)
  EXPECT_FALSE(reused);
#else
  EXPECT_TRUE(reused);
#endif
}
