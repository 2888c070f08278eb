/*
 * Drives the VISA module as a client would: each test registers it, starts COM and creates the
 * resource manager that every open goes through. Sessions are opened as IVisaSession and handed to
 * tests as IMessage, on which Query is a Write followed by a Read.
 */
#include "visa_fixture.h"

#include <dlfcn.h>

#include <fstream>

#include "sys/state.h"
#include "testsupport/state.h"

namespace vek::test {

using vek::com::Bstr;
using vek::com::ComPtr;

std::string VisaModulePath() { return (BuildLibDir() / "vek_visa.so").string(); }

HRESULT CallModuleEntry(const char* entry) {
  void* h = dlopen(VisaModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  // E_FAIL stands for both a module that won't load and a missing entry point.
  if (!h) return E_FAIL;
  auto fn = reinterpret_cast<PfnDllRegisterServer>(dlsym(h, entry));
  HRESULT hr = fn ? fn() : E_FAIL;
  dlclose(h);
  return hr;
}

void WriteAliasFile(const std::string& text) {
  std::ofstream out(vek::sys::VisaAliasPath(), std::ios::trunc);
  out << text;
}

void VisaTest::SetUp() {
  ASSERT_EQ(CallModuleEntry("DllRegisterServer"), S_OK);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  ASSERT_EQ(vek::com::CreateInstance(kVisaGlobalRMProgId, &rm_, CLSCTX_ALL), S_OK);
}

void VisaTest::TearDown() {
  // The manager must be released while COM is still initialized.
  rm_.Reset();
  CoUninitialize();
}

HRESULT VisaTest::TryOpen(const std::string& name, AccessMode mode, LONG open_timeout,
                          ComPtr<IVisaSession>* session) {
  Bstr n = Bstr::FromUtf8(name), options(u"");
  return rm_->Open(n, mode, open_timeout, options, session->ReleaseAndGetAddressOf());
}

ComPtr<IMessage> VisaTest::Open(const std::string& name, AccessMode mode, LONG open_timeout) {
  ComPtr<IVisaSession> session;
  HRESULT hr = TryOpen(name, mode, open_timeout, &session);
  EXPECT_EQ(hr, S_OK) << name;
  ComPtr<IMessage> message;
  // After a failed open the session is null, so the caller gets a null message.
  if (session) {
    EXPECT_EQ(session.As(&message), S_OK);
  }
  return message;
}

HRESULT VisaTest::Write(IMessage* m, const std::string& text) {
  // Starts at -1 so a count left unset fails the check, which expects UTF-8 bytes: "*IDN?\n" gives
  // 6.
  LONG count = -1;
  Bstr b = Bstr::FromUtf8(text);
  HRESULT hr = m->WriteString(b, &count);
  if (SUCCEEDED(hr)) {
    EXPECT_EQ(count, static_cast<LONG>(text.size()));
  }
  return hr;
}

std::string VisaTest::Read(IMessage* m, LONG count, HRESULT* hr) {
  Bstr reply;
  HRESULT r = m->ReadString(count, reply.GetAddressOf());
  // Passing hr turns off the S_OK check, letting tests expect a failure.
  if (hr)
    *hr = r;
  else
    EXPECT_EQ(r, S_OK);
  return reply.Utf8();
}

std::string VisaTest::Query(IMessage* m, const std::string& command) {
  EXPECT_EQ(Write(m, command), S_OK);
  return Read(m);
}

}  // namespace vek::test
