// A component module used only by the COM core tests.
#include "com/errorinfo.h"
#include "com/registration.h"
#include "com/server.h"
#include "test_counter.h"

// Defines the module's shared plumbing, so it stands once, at file scope and outside the unnamed
// namespace.
VEK_DEFINE_COM_MODULE()

namespace {

class TestCounter final : public vek::com::ComObject<TestCounter, ITestCounter, ISupportErrorInfo> {
 public:
  HRESULT get_Value(LONG* value) override {
    if (!value) return E_POINTER;
    *value = value_;
    return S_OK;
  }
  HRESULT Add(LONG amount) override {
    value_ += amount;
    return S_OK;
  }
  HRESULT Fail(BSTR message) override {
    return vek::com::SetError(E_FAIL, ITestCounter::kIid, u"TestCounter", vek::com::BstrView(message));
  }
  // Fail reports under ITestCounter, so that is the one interface named here; ITestValue gets
  // S_FALSE although ITestCounter derives from it.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == ITestCounter::kIid ? S_OK : S_FALSE;
  }

 private:
  LONG value_ = 0;
};

const vek::com::ClassEntry kClasses[] = {{CLSID_TestCounter, &vek::com::CreateObject<TestCounter>}};

vek::com::ClassRegistration Registration() {
  vek::com::ClassRegistration reg;
  reg.clsid = CLSID_TestCounter;
  reg.description = u"Test counter";
  reg.progid = u"Vek.TestCounter.1";
  reg.version_independent_progid = u"Vek.TestCounter";
  // The address of a function compiled into this module tells which library to register, so no
  // path is written down here.
  reg.module_path = vek::com::ModulePathOf(reinterpret_cast<const void*>(&Registration));
  return reg;
}

}  // namespace

VEK_DEFINE_CLASS_OBJECTS(kClasses)
extern "C" VEK_EXPORT HRESULT DllRegisterServer() { return vek::com::RegisterClassEntry(Registration()); }
// Takes the same entry as registration, so both act on identical identifiers.
extern "C" VEK_EXPORT HRESULT DllUnregisterServer() { return vek::com::UnregisterClassEntry(Registration()); }
