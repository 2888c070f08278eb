#pragma once
// The library as its callers meet it: the module registered by its own
// DllRegisterServer, the resource manager created by "VISA.GlobalRM".
#include <gtest/gtest.h>

#include <string>

#include "com/activation.h"
#include "com/errorinfo.h"
#include "visa/visacom.h"

namespace vek::test {

std::string VisaModulePath();
// Runs one of the module's registration entry points, as regsvr does.
HRESULT CallModuleEntry(const char* entry);
// Replaces the alias file of the current state directory.
void WriteAliasFile(const std::string& text);

class VisaTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens `name` and returns its IMessage (fails the test when it cannot).
  vek::com::ComPtr<IMessage> Open(const std::string& name, AccessMode mode = NO_LOCK, LONG open_timeout = 2000);
  HRESULT TryOpen(const std::string& name, AccessMode mode, LONG open_timeout,
                  vek::com::ComPtr<IVisaSession>* session);
  static HRESULT Write(IMessage* m, const std::string& text);
  // Reads one reply; the HRESULT goes to *hr when given, else must be S_OK.
  static std::string Read(IMessage* m, LONG count = 256, HRESULT* hr = nullptr);
  static std::string Query(IMessage* m, const std::string& command);

  vek::com::ComPtr<IResourceManager> rm_;
};

}  // namespace vek::test
