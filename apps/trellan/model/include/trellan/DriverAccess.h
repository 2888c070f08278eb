#pragma once
// How the editor reaches the instrument driver: the root is created through
// the COM core by its class id (every server context), and a failed call's
// error information becomes the text the user sees.
#include <functional>
#include <string>

#include "com/comptr.h"
#include "com/errorinfo.h"
#include "quelmorvek/quelmorvek.h"

namespace vek::trellan {

// COM for the calling thread while one operation runs (initialisation is
// counted per thread, so an outer one stays untouched).
class CComUsage {
 public:
  CComUsage();
  ~CComUsage();
  CComUsage(const CComUsage&) = delete;
  CComUsage& operator=(const CComUsage&) = delete;

 private:
  HRESULT m_Result;
};

// Makes a new, uninitialised driver root. Tests pass one that records the calls.
using DriverFactory = std::function<HRESULT(vek::com::ComPtr<IQuelmorVek>* root)>;

// The driver's own class, created with every server context. A failure
// leaves error information that says why (not registered in which state
// directory, a registry file that cannot be used) and how to repair it.
HRESULT CreateDriverRoot(vek::com::ComPtr<IQuelmorVek>* root);

// Why the driver cannot be created here, in the same words; empty when its
// class can be loaded. Loads the driver's module (not for a hot path).
std::u16string DriverRegistrationProblem();

// Initialize as the editor always calls it: IdQuery on, no reset, no options.
HRESULT InitializeDriver(IQuelmorVek* root, std::u16string_view resource);

// The description of the calling thread's error information (taken, so it is
// cleared), or a text naming the code when the call left none.
std::u16string TakeErrorText(HRESULT hr);
// The same text from error information already taken.
std::u16string ErrorText(HRESULT hr, const vek::com::ErrorRecord& record);

// A failed driver call (vek::com::ThrowIfFailed<CDriverFailure>): the check or
// upload ends with its text, taken at once.
struct CDriverFailure {
  CDriverFailure(HRESULT hr, const vek::com::ErrorRecord& record) : text(ErrorText(hr, record)) {}
  std::u16string text;
};

}  // namespace vek::trellan
