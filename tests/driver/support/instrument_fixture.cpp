/*
 * Sets up what driver tests need around them: registered modules, VISA aliases, a running virtual
 * load and initialised COM. ComTest::SetUp creates the state directory before it registers the
 * VISA and configuration store modules, so that the registrations land in it. A VirtualInstrument
 * then starts its load, asks for the resource it is served under and, if wanted, puts an alias in
 * front of it.
 */
#include "support/instrument_fixture.h"

#include <dlfcn.h>

#include <fstream>

#include "com/activation.h"
#include "com/bstr.h"
#include "sys/state.h"
#include "testsupport/state.h"

namespace vek::test {

::testing::AssertionResult RegisterBuildModule(const std::string& fileName) {
  const std::string path = (BuildLibDir() / fileName).string();
  // RTLD_NOW resolves the module's symbols here, so a missing one is reported through dlerror
  // instead of failing later inside a call.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) return ::testing::AssertionFailure() << "cannot load " << path << ": " << dlerror();
  auto fn = reinterpret_cast<PfnDllRegisterServer>(dlsym(h, "DllRegisterServer"));
  if (!fn) {
    dlclose(h);
    return ::testing::AssertionFailure() << path << " has no DllRegisterServer";
  }
  const HRESULT hr = fn();
  dlclose(h);
  if (hr != S_OK) return ::testing::AssertionFailure() << path << " registration failed: " << std::hex << hr;
  return ::testing::AssertionSuccess();
}

void AddVisaAlias(const std::string& name, const std::string& target, int type) {
  std::ofstream out(vek::sys::VisaAliasPath(), std::ios::app);
  out << name << " = " << target;
  // Type 0 writes no type field, leaving the interface type to be implied by the name.
  if (type) out << " type=" << type;
  out << "\n";
}

VirtualInstrument::VirtualInstrument(InstrumentOptions options)
    : load_(std::make_unique<vekload::VirtualLoad>(options.load)) {
  std::string own;
  if (options.serial) {
    // The load is started first; its resource is asked for afterwards.
    load_->StartPty();
    own = load_->PtyResource();
  } else {
    load_->StartTcp();
    own = load_->TcpResource();
  }
  if (options.alias.empty()) {
    resource_ = own;
  } else {
    AddVisaAlias(options.alias, own, options.aliasType);
    resource_ = options.alias;
  }
}

VirtualInstrument::~VirtualInstrument() { load_->Stop(); }

std::u16string VirtualInstrument::WideResource() const { return vek::com::Utf8ToUtf16(resource_); }

void ComTest::SetUp() {
  state_ = std::make_unique<ScopedStateDir>();
  ASSERT_TRUE(RegisterBuildModule(kVisaModule));
  ASSERT_TRUE(RegisterBuildModule(kConfigStoreModule));
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  initialized_ = true;
}

void ComTest::TearDown() {
  // gtest runs TearDown even when an assertion ended SetUp early, so COM is only uninitialised if
  // it was initialised. The state directory is released after that.
  if (initialized_) CoUninitialize();
  initialized_ = false;
  state_.reset();
}

}  // namespace vek::test
