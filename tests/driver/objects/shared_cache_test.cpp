#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/driver_fixture.h"
#include "sys/state.h"

namespace {

using namespace vek::test;
using vek::com::ComPtr;

class SharedCacheTest : public DriverTest {};

// One byte through a pipe, with a bound on the wait.
bool Signal(int fd) { return write(fd, "x", 1) == 1; }
bool Await(int fd, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char c = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tick{0, 100000};
    if (select(fd + 1, &set, nullptr, nullptr, &tick) > 0) return read(fd, &c, 1) == 1;
  }
  return false;
}

// Waits for the child (killing it past the bound); its exit code, or -1.
int Reap(pid_t child, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child: a driver of its own on the same resource name (reached over the
// load's serial line), which measures once the parent has selected channel 3.
[[noreturn]] void RunSecondProcess(const std::string& alias, const std::string& ptyResource, int ready, int go) {
  int code = 10;
  {
    // The same name now leads to the load's other transport.
    std::ofstream(vek::sys::VisaAliasPath(), std::ios::trunc) << alias << " = " << ptyResource << " type=4\n";
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ComPtr<IQuelmorVek> driver;
    if (SUCCEEDED(vek::com::CreateInstance(CLSID_QuelmorVek, &driver)) &&
        driver->Initialize(vek::com::Bstr(vek::com::Utf8ToUtf16(alias)), VARIANT_TRUE, VARIANT_FALSE,
                           vek::com::Bstr(u"")) == S_OK) {
      code = 11;
      Signal(ready);
      ComPtr<IQuelmorVekInputs> inputs;
      ComPtr<IQuelmorVekInput> input;
      double value = 0;
      if (Await(go, std::chrono::seconds(20)) && SUCCEEDED(driver->get_Inputs(inputs.ReleaseAndGetAddressOf())) &&
          SUCCEEDED(inputs->get_Item(vek::com::Bstr(u"CH3"), input.ReleaseAndGetAddressOf())) &&
          input->Measure(QuelmorVekMeasurementVoltage, &value) == S_OK)
        code = 0;
      driver->Close();
    }
  }
  _exit(code);
}

TEST_F(SharedCacheTest, SecondProcessSeesTheFirstProcessesChannelSelection) {
  const std::string alias = "GPIB0::7::INSTR";
  InstrumentOptions options;
  options.load.model = "8T";
  options.alias = alias;
  options.aliasType = 1;
  VirtualInstrument instrument(options);
  const std::string pty = (instrument.Load().StartPty(), instrument.Load().PtyResource());

  auto driver = CreateDriver();
  ASSERT_EQ(Init(driver.Get(), instrument.WideResource(), true, false), S_OK) << LastErrorDescription();
  auto input = Channel(driver.Get(), u"CH3");
  ASSERT_TRUE(input);

  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) RunSecondProcess(alias, pty, toParent[1], toChild[0]);

  ASSERT_TRUE(Await(toParent[0], std::chrono::seconds(30))) << "the second driver did not initialize";
  instrument.ClearTranscript();
  double value = 0;
  EXPECT_EQ(input->Measure(QuelmorVekMeasurementCurrent, &value), S_OK) << LastErrorDescription();
  Signal(toChild[1]);
  EXPECT_EQ(Reap(child, std::chrono::seconds(30)), 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
  // The selection is sent once: the second process knows it from the shared entry.
  EXPECT_THAT(Sent(instrument, 3), ::testing::ElementsAre("PATH 3", "CURR?", "VOLT?"));
}

}  // namespace
