// The window-free indicator: frame order, the timer's state, rate limits,
// the drawn frames and the persisted data.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "com/comptr.h"
#include "frames.h"
#include "glimra_core.h"
#include "property_stream.h"
#include "property_stream_io.h"

namespace {

using namespace std::chrono_literals;
using vek::com::ComPtr;
using vek::test::LoadBytes;
using vek::test::Saved;
using namespace vek::glimra;

// Tests the indicator's logic, drawing and stored format without a control or widget. GlimraCore
// has no clock of its own here: a test calls Step in place of the timer, and a listener hears when
// that timer should run and how fast. The frames are drawn straight to images, and the properties
// go through byte vectors, so order, pixels and layout can each be checked exactly.
std::vector<int> Steps(GlimraCore& core, int n) {
  std::vector<int> seen;
  for (int i = 0; i < n; ++i) {
    core.Step();
    seen.push_back(core.Index());
  }
  return seen;
}

TEST(GlimraCore, StepsThroughTheFramesInOrderAndWraps) {
  GlimraCore core(kFrameCount);
  EXPECT_EQ(core.Index(), 0);
  EXPECT_EQ(core.TimerRate(), 1000);
  EXPECT_FALSE(core.Running());
  // The tenth step returns to 0, so twelve steps end on 2.
  EXPECT_EQ(Steps(core, 12), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2}));

  // Fewer frames cycle over those present; none keeps the index at 0.
  GlimraCore three(3);
  EXPECT_EQ(Steps(three, 4), (std::vector<int>{1, 2, 0, 1}));
  GlimraCore none(0);
  EXPECT_EQ(Steps(none, 3), (std::vector<int>{0, 0, 0}));
}

TEST(GlimraCore, StopAndRunContinueWhereTheyLeftOffAndResetStartsOver) {
  GlimraCore core(kFrameCount);
  std::vector<std::pair<bool, std::chrono::milliseconds>> told;
  // The listener is set before the rate, so the list checked below also proves that neither
  // SetTimerRate nor Step notifies it. Only Run and Stop do, and Stop still passes the current
  // period.
  core.SetTimerListener([&told](bool running, std::chrono::milliseconds period) { told.push_back({running, period}); });
  ASSERT_TRUE(core.SetTimerRate(250));
  core.Run();
  Steps(core, 4);
  core.Stop();
  EXPECT_EQ(core.Index(), 4);
  core.Run();
  EXPECT_EQ(Steps(core, 1), std::vector<int>{5});
  EXPECT_EQ(told, (std::vector<std::pair<bool, std::chrono::milliseconds>>{{true, 250ms}, {false, 250ms}, {true, 250ms}}));

  core.Reset();
  EXPECT_EQ(core.Index(), 0);
  // Reset moves the index only; a running indicator goes on from frame 0 without another Run.
  EXPECT_TRUE(core.Running());
  EXPECT_EQ(Steps(core, 1), std::vector<int>{1});
}

TEST(GlimraCore, RateLimitsAndTheShortestPeriod) {
  const struct {
    LONG rate;
    bool accepted;
    std::chrono::milliseconds period;  // after Run, when accepted
  } cases[] = {
      {-1, false, {}},      {0, true, 10ms},     {5, true, 10ms},          {10, true, 10ms},
      {11, true, 11ms},     {250, true, 250ms},  {65535, true, 65535ms},   {65536, false, {}},
      {70000, false, {}},   {-2147483647 - 1, false, {}},
  };
  for (const auto& c : cases) {
    // A new core for each case, so a refused rate must leave the default 1000 and not the rate of
    // the case before.
    GlimraCore core(kFrameCount);
    EXPECT_EQ(core.SetTimerRate(c.rate), c.accepted) << c.rate;
    // The rate reads back as it was given, while Period holds the raised value: 5 stays 5 here but
    // runs at 10 ms.
    EXPECT_EQ(core.TimerRate(), c.accepted ? c.rate : 1000) << c.rate;
    if (!c.accepted) continue;
    core.Run();
    EXPECT_EQ(core.Period(), c.period) << c.rate;
  }
  // A new rate waits for the next Run.
  GlimraCore core(kFrameCount);
  core.Run();
  ASSERT_TRUE(core.SetTimerRate(40));
  EXPECT_EQ(core.Period(), 1000ms);
  core.Run();
  EXPECT_EQ(core.Period(), 40ms);
}

// Each frame lights exactly the cells of its row: filling from the left,
// then emptying from the left.
TEST(GlimraFrames, LightTheCellsOfABarThatFillsAndEmpties) {
  const char* rows[kFrameCount] = {"-----", "#----", "##---", "###--", "####-",
                                   "#####", "-####", "--###", "---##", "----#"};
  for (int frame = 0; frame < kFrameCount; ++frame) {
    const QImage image = DrawFrame(frame);
    ASSERT_EQ(image.size(), QSize(101, 11));
    std::string seen;
    for (int cell = 0; cell < kCellCount; ++cell) {
      const QColor c = image.pixelColor(CellRect(cell).center());
      // A centre pixel of any third colour becomes '?', which matches no row and shows in the
      // failure text which cell is wrong.
      seen += c == kLitColour ? '#' : c == kUnlitColour ? '-' : '?';
    }
    EXPECT_EQ(seen, rows[frame]) << "frame " << frame;
  }
}

TEST(GlimraPropertyStream, SavesVersionExtentAndRateAndLoadsOnlySoundData) {
  const std::vector<BYTE> defaults = {0x00, 0x00, 0x01, 0x00, 0x70, 0x0A, 0x00, 0x00,
                                      0x23, 0x01, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00};
  // Pins the stored form byte for byte. A change of field order or width fails here even if saving
  // and loading still agree with each other.
  EXPECT_EQ(Saved(PersistedProperties{}), defaults);

  PersistedProperties p;
  p.timer_rate = 500;
  PersistedProperties back;
  // 7 is neither the default nor the saved rate, so the result can only come from the load.
  back.timer_rate = 7;
  ASSERT_EQ(LoadBytes(Saved(p), &back), S_OK);
  EXPECT_EQ(back.timer_rate, 500);

  // Data that ends after the extent has no rate: the default applies.
  back.timer_rate = 7;
  ASSERT_EQ(LoadBytes(std::vector<BYTE>(defaults.begin(), defaults.begin() + 12), &back), S_OK);
  EXPECT_EQ(back.timer_rate, 1000);

  // Overwrites bytes in a copy of the sound data and keeps its length, so these cases fail for
  // their content and not for being short.
  auto with = [&defaults](std::size_t offset, std::vector<BYTE> patch) {
    auto bytes = defaults;
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
  };
  // Only data that stops exactly at offset 12 may lack the rate. Ending at 8, inside the extent,
  // or at 14, halfway through the rate, is an error, and so is no data at all.
  const std::pair<const char*, std::vector<BYTE>> damaged[] = {
      {"empty", {}},
      {"short extent", std::vector<BYTE>(defaults.begin(), defaults.begin() + 8)},
      {"rate cut short", std::vector<BYTE>(defaults.begin(), defaults.begin() + 14)},
      {"newer version", with(2, {0x02})},
      {"rate 70000", with(12, {0x70, 0x11, 0x01, 0x00})},
      {"rate -1", with(12, {0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const auto& [name, bytes] : damaged) {
    PersistedProperties kept;
    kept.timer_rate = 7;
    EXPECT_TRUE(FAILED(LoadBytes(bytes, &kept))) << name;
    // A failed load must leave the caller's struct as it was, even when the fields before the bad
    // one were readable.
    EXPECT_EQ(kept.timer_rate, 7) << name;
  }
}

}  // namespace
