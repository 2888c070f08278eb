#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "support/driver_fixture.h"

namespace {
using namespace vek::test;
using vek::com::ComPtr;
using ::testing::ElementsAreArray;

class InitializeTest : public DriverTest {};

TEST_F(InitializeTest, Smoke) {
  for (const char* model : {"6T", "6TA", "6TL", "6TK", "VEK-Y", "8T", "8TK"}) {
    for (bool reset : {false, true}) {
      InstrumentOptions o;
      o.load.model = model;
      VirtualInstrument instrument(o);
      auto driver = CreateDriver();
      ASSERT_TRUE(driver);
      EXPECT_EQ(Init(driver.Get(), instrument.WideResource(), true, reset), S_OK) << LastErrorDescription();
      std::printf("== %s reset=%d\n", model, reset);
      for (auto& l : instrument.Transcript()) std::printf("[%s]\n", l.c_str());
      for (auto& n : ChannelNames(driver.Get())) std::printf(" %s", vek::com::Utf16ToUtf8(n).c_str());
      std::printf("\n");
      EXPECT_EQ(driver->Close(), S_OK);
    }
  }
}

}  // namespace
