#pragma once
// Shared set-up of the configuration store tests: the store's module
// registered in the test's state directory, COM initialised, and helpers to
// create objects, fill a store with every kind of object and print a store.
#include <gtest/gtest.h>

#include <string>

#include "com/activation.h"
#include "com/errorinfo.h"
#include "ivi/iviconfig.h"

namespace vek::ivi::test {

using vek::com::Bstr;
using vek::com::ComPtr;
using vek::com::Variant;

// Runs the module's DllRegisterServer, as the registration tool does.
void RegisterStoreModule();

class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ComPtr<IIviConfigStore> NewStore();
};

template <class I>
ComPtr<I> Create(REFCLSID clsid) {
  ComPtr<I> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<I>(),
                             reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
            S_OK);
  return object;
}

template <class I>
ComPtr<I> QueryAs(IUnknown* object) {
  ComPtr<I> out;
  if (object) object->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(out.ReleaseAndGetAddressOf()));
  return out;
}

inline Bstr B(const char16_t* text) { return Bstr(text); }
std::string Utf8(BSTR text);

// Fills the store with at least one object of every kind, with texts that
// need escaping, non-ASCII letters and negative numbers.
void FillWithEveryKind(IIviConfigStore* store);

// A canonical text of the whole store, read through the interfaces only.
std::string Dump(IIviConfigStore* store);

// The code and error description of a call that fails.
struct Failure {
  HRESULT hr;
  std::string description;
};
Failure FailureOf(HRESULT hr);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
std::string Location(IIviConfigStore* store, HRESULT (IIviConfigStore::*getter)(BSTR*));

}  // namespace vek::ivi::test
