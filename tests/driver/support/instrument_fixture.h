#pragma once
// Test environment for driver code that talks to an instrument: registers the
// VISA COM library and the IVI configuration store in the test's state
// directory, initialises COM on the test thread and serves a virtual load
// under a resource name (the load's own TCP or serial resource, or an alias
// such as "GPIB0::1::INSTR" from the VISA alias file).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "testsupport/state.h"
#include "vekload/virtual_load.h"

namespace vek::test {

// Runs DllRegisterServer of a module of the build's lib folder, as regsvr does.
::testing::AssertionResult RegisterBuildModule(const std::string& fileName);

inline constexpr const char* kVisaModule = "vek_visa.so";
inline constexpr const char* kConfigStoreModule = "vek_iviconfigstore.so";

struct InstrumentOptions {
  vekload::LoadConfig load;
  // The name clients open; empty: the load's own resource.
  std::string alias;
  // Interface type the alias reports (1 GPIB, 4 serial, 6 TCP, 7 USB); 0: as its name implies.
  int aliasType = 0;
  // Serve on a pseudo-terminal (a serial line) instead of TCP.
  bool serial = false;
};

// One virtual load reachable through the VISA library.
class VirtualInstrument {
 public:
  explicit VirtualInstrument(InstrumentOptions options = {});
  ~VirtualInstrument();
  VirtualInstrument(const VirtualInstrument&) = delete;
  VirtualInstrument& operator=(const VirtualInstrument&) = delete;

  vekload::VirtualLoad& Load() { return *load_; }
  // What a client opens, and the name the VISA session then reports.
  const std::string& Resource() const { return resource_; }
  std::u16string WideResource() const;
  std::vector<std::string> Transcript() const { return load_->Transcript(); }
  void ClearTranscript() { load_->ClearTranscript(); }

 private:
  std::unique_ptr<vekload::VirtualLoad> load_;
  std::string resource_;
};

// A model served over one transport, for tests that run alike over each.
struct LoadLink {
  const char* model;
  bool serial;  // a pseudo-terminal; else TCP
  const char* name;
  friend void PrintTo(const LoadLink& l, std::ostream* os) { *os << l.name; }
};
// Both command sets, each over a socket and a serial line.
inline constexpr LoadLink kBothSetsOnBothLinks[] = {
    {"6TA", false, "ScpiSocket"}, {"6TA", true, "ScpiSerial"}, {"8T", false, "LegacySocket"}, {"8T", true, "LegacySerial"}};

// Adds "<name> = <target> [type=<n>]" to the VISA alias file of the state directory.
void AddVisaAlias(const std::string& name, const std::string& target, int type = 0);

// A gtest fixture with a state directory of its own (so test cases run in
// one process do not share registry, store or aliases), both modules
// registered and COM initialised.
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::unique_ptr<ScopedStateDir> state_;
  bool initialized_ = false;
};

}  // namespace vek::test
