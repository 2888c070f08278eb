// Opening and closing sessions, the utility functions, the session lock and
// raw instrument I/O.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "com/activation.h"
#include "frame.h"
#include "ivi/ivisession.h"
#include "message_tables.h"
#include "quelmorvek/creation_failure.h"
#include "self_test.h"
#include "text.h"
#include "visa/visacom.h"

using vek::com::Bstr;
using vek::com::ComPtr;

namespace quvek {
namespace {

// COM for the calling thread, initialised here when it was not yet.
struct ComScope {
  // Set only after a successful CoInitializeEx, since each such success must be balanced by
  // exactly one CoUninitialize.
  bool initializedHere = false;
  std::thread::id thread = std::this_thread::get_id();
  // COM initialisation is counted per thread, so undoing it on another thread would take away that
  // thread's own. Clearing the flag makes a second Undo do nothing.
  void Undo() {
    if (initializedHere && std::this_thread::get_id() == thread) CoUninitialize();
    initializedHere = false;
  }
};

// Tries without touching COM first, so a thread that already has an apartment keeps it. Only
// CO_E_NOTINITIALIZED leads to initialisation and one retry; if initialisation fails too, that
// first code is what the caller gets.
HRESULT CreateDriver(ComPtr<IQuelmorVek>& driver, ComScope& com) {
  HRESULT hr = vek::com::CreateInstance(CLSID_QuelmorVek, &driver, CLSCTX_INPROC_SERVER);
  if (hr == CO_E_NOTINITIALIZED && SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    // Set before the retry, so that Undo still balances the initialisation when the second attempt
    // fails.
    com.initializedHere = true;
    hr = vek::com::CreateInstance(CLSID_QuelmorVek, &driver, CLSCTX_INPROC_SERVER);
  }
  return hr;
}

// Undoes a session that got as far as an initialised driver.
void Abandon(ComPtr<IQuelmorVek>& driver, bool initialized, ComScope& com) {
  // Close is called only when Initialize succeeded; a driver that was merely created is just
  // released.
  if (driver && initialized) driver->Close();
  // The reference must go before COM is undone, because a COM object must not be released after
  // its apartment has ended.
  driver = nullptr;
  com.Undo();
}

// Creates and initialises the driver, then publishes a record holding it under a new handle. The
// caller's handle is written only on full success. There is no session to attach a failure to, so
// errors are recorded under handle 0. On success COM stays initialised, and quvek_close undoes it
// from what the record remembers.
ViStatus OpenSession(const ViChar* resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                     const ViChar* optionString, ViSession* instrumentHandle) {
  if (!instrumentHandle) return VI_ERROR_USER_BUF;
  ComScope com;
  ComPtr<IQuelmorVek> driver;
  bool initialized = false;
  try {
    // A driver that could not be created shows as a missing interface, with
    // what to do about it.
    const HRESULT created = CreateDriver(driver, com);
    if (!driver) throw ComError{E_POINTER, DriverCreationFailure(created)};
    const Bstr options = Utf8ToBstr(optionString);
    const Bstr resource = Utf8ToBstr(resourceName);
    ThrowIfFailed<ComError>(driver->Initialize(resource, static_cast<VARIANT_BOOL>(idQuery),
                                               static_cast<VARIANT_BOOL>(resetDevice), options));
    // Set only after Initialize returned without throwing, so the handlers below know whether
    // Close is due.
    initialized = true;

    // The record with its lock: memory is all it needs, and running out of
    // it ends here like any other failure.
    auto data = std::make_unique<SessionData>();
    // ComScope has no destructor, so these two values carry the duty to undo COM over to
    // quvek_close.
    data->comInitialized = com.initializedHere;
    data->comThread = com.thread;
    data->driver = ComPtr<IUnknown>(static_cast<IUnknown*>(driver.Get()));
    ViSession handle = 0;
    // PublishSession takes ownership either way: on failure it destroys the record. The local
    // driver pointer is still held then, which lets Abandon close the driver.
    const ViStatus status = PublishSession(std::move(data), &handle);
    if (status < 0) {
      // The record (and its driver reference) went with the failed attempt.
      Abandon(driver, initialized, com);
      IviSession_SetError(0, status, VI_NULL);
      return status;
    }
    *instrumentHandle = handle;
    return VI_SUCCESS;
  } catch (const ComError& error) {
    Abandon(driver, initialized, com);
    return RecordComError(0, error);
  } catch (const std::bad_alloc&) {
    // Building the strings or the record may throw this; the driver is wound down just as for a
    // COM failure.
    Abandon(driver, initialized, com);
    return RecordComError(0, ComError{E_OUTOFMEMORY, std::nullopt});
  }
}

// Goes from the driver root to its VISA session and asks that for IMessage. A missing interface
// ends as E_POINTER, whatever code the query itself gave.
ComPtr<IMessage> MessageInterface(IQuelmorVek* root) {
  auto visa = Fetch(root, &IQuelmorVek::get_VisaSession);
  ComPtr<IMessage> message;
  if (FAILED(visa.As(&message)) || !message) Fail(E_POINTER);
  return message;
}

// Runs a utility method that takes no arguments, chosen by member pointer; its failing HRESULT
// leaves the lambda as a ComError for CallDriver to deal with.
template <class Method>
ViStatus Utility(ViSession vi, Method method) {
  return CallDriver<IIviDriverUtility>(
      vi, [&](IIviDriverUtility* utility) { ThrowIfFailed<ComError>((utility->*method)()); });
}

}  // namespace
}  // namespace quvek

using namespace quvek;

ViStatus quvek_init(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice, ViSession* instrumentHandle) {
  return OpenSession(resourceName, IDQuery, resetDevice, "", instrumentHandle);
}

ViStatus quvek_InitWithOptions(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice, ViString optionString,
                               ViSession* instrumentHandle) {
  return OpenSession(resourceName, IDQuery, resetDevice, optionString, instrumentHandle);
}

// Once RetireSession has returned the record, the handle is unhooked and no other call is using
// the driver, so the teardown needs no lock. A failing Close does not stop it: the record is freed
// and COM undone all the same, and the error is reported last.
ViStatus quvek_close(ViSession instrumentHandle) {
  if (BadHandle(instrumentHandle)) return VI_ERROR_INV_OBJECT;
  std::unique_ptr<SessionData> data = RetireSession(instrumentHandle);
  if (!data) return VI_ERROR_INV_OBJECT;
  HRESULT hr = S_OK;
  std::optional<std::string> description;
  {
    // The inner scope releases this extra reference before the record and COM are let go.
    ComPtr<IQuelmorVek> driver;
    hr = data->driver.As(&driver);
    if (SUCCEEDED(hr) && driver) {
      hr = driver->Close();
      if (FAILED(hr)) {
        try {
          // Thrown and caught on the spot just to collect the description, while the error details
          // of Close are still current; releasing the driver and undoing COM could lose them.
          ThrowIfFailed<ComError>(hr);
        } catch (const ComError& error) {
          description = error.description;
        }
      }
    }
  }
  // Rebuilt from the record, so COM is undone only if the session initialised it and close runs on
  // the thread that opened it.
  ComScope com{data->comInitialized, data->comThread};
  data.reset();  // releases the driver root before COM goes
  com.Undo();
  // Recorded under handle 0, because the session's own handle was disposed of by RetireSession.
  if (FAILED(hr)) return RecordComError(0, ComError{hr, description});
  // A success code other than S_OK becomes a warning: S_FALSE (1) falls to the last mapping rule
  // and returns 0x3FFA0001.
  return HResultToViStatus(hr);
}

ViStatus quvek_reset(ViSession instrumentHandle) { return Utility(instrumentHandle, &IIviDriverUtility::Reset); }

ViStatus quvek_ResetWithDefaults(ViSession instrumentHandle) {
  return Utility(instrumentHandle, &IIviDriverUtility::ResetWithDefaults);
}

ViStatus quvek_Disable(ViSession instrumentHandle) { return Utility(instrumentHandle, &IIviDriverUtility::Disable); }

ViStatus quvek_InvalidateAllAttributes(ViSession instrumentHandle) {
  return CallDriver<IIviDriverOperation>(instrumentHandle, [](IIviDriverOperation* operation) {
    ThrowIfFailed<ComError>(operation->InvalidateAllAttributes());
  });
}

ViStatus quvek_revision_query(ViSession instrumentHandle, ViChar instrumentDriverRevision[],
                              ViChar firmwareRevision[]) {
  // The handle is checked before the buffers, so a call wrong in both reports VI_ERROR_INV_OBJECT.
  if (BadHandle(instrumentHandle)) return VI_ERROR_INV_OBJECT;
  if (AnyNull(instrumentDriverRevision, firmwareRevision)) return VI_ERROR_USER_BUF;
  return CallDriver<IIviDriverIdentity>(instrumentHandle, [&](IIviDriverIdentity* identity) {
    Bstr revision;
    ThrowIfFailed<ComError>(identity->get_Revision(revision.GetAddressOf()));
    // Copied before the firmware is asked for, so the first buffer is already filled if the second
    // query fails. The interface passes no sizes: both buffers must have room for kFixedBufferSize
    // characters.
    CopyToCallerBuffer(instrumentDriverRevision, revision.Utf8(), kFixedBufferSize);
    Bstr firmware;
    ThrowIfFailed<ComError>(identity->get_InstrumentFirmwareRevision(firmware.GetAddressOf()));
    CopyToCallerBuffer(firmwareRevision, firmware.Utf8(), kFixedBufferSize);
  });
}

ViStatus quvek_self_test(ViSession instrumentHandle, ViInt16* selfTestResult, ViChar selfTestMessage[]) {
  if (BadHandle(instrumentHandle)) return VI_ERROR_INV_OBJECT;
  if (AnyNull(selfTestResult, selfTestMessage)) return VI_ERROR_USER_BUF;
  // Kept outside the lambda because ThrowIfFailed lets positive codes pass. For example 0x00040001
  // still fills both outputs, and the mapping at the end turns it into the warning 0x3FFF0001.
  HRESULT outcome = S_OK;
  const ViStatus status = CallDriver<IIviDriverUtility>(instrumentHandle, [&](IIviDriverUtility* utility) {
    LONG result = 0;
    Bstr message;
    outcome = utility->SelfTest(&result, message.GetAddressOf());
    ThrowIfFailed<ComError>(outcome);
    *selfTestResult = SelfTestResult(result);
    CopyToCallerBuffer(selfTestMessage, message.Utf8(), kFixedBufferSize);
  });
  // A warning such as "self-test not supported" says no test passed: it is
  // handed on rather than reported as a plain success.
  return status == VI_SUCCESS ? HResultToViStatus(outcome) : status;
}

ViStatus quvek_error_query(ViSession instrumentHandle, ViInt32* errorCode, ViChar errorMessage[]) {
  if (BadHandle(instrumentHandle)) return VI_ERROR_INV_OBJECT;
  if (AnyNull(errorCode, errorMessage)) return VI_ERROR_USER_BUF;
  return CallDriver<IIviDriverUtility>(instrumentHandle, [&](IIviDriverUtility* utility) {
    LONG code = 0;
    Bstr message;
    // Throws before either output is written, so on failure the caller's code and message stay as
    // they were.
    ThrowIfFailed<ComError>(utility->ErrorQuery(&code, message.GetAddressOf()));
    *errorCode = code;
    CopyToCallerBuffer(errorMessage, message.Utf8(), kFixedBufferSize);
  });
}

// The handle is ignored, so a status can be turned into text without an open session, for instance
// after a failed open.
ViStatus quvek_error_message(ViSession, ViStatus errorCode, ViChar errorMessage[]) {
  if (!errorMessage) return VI_ERROR_USER_BUF;
  CopyToCallerBuffer(errorMessage, StatusText(errorCode), kFixedBufferSize);
  return VI_SUCCESS;
}

// No BadHandle check here: handle 0 has to reach the session library, since failures of opening
// and closing are recorded under it.
ViStatus quvek_GetError(ViSession instrumentHandle, ViStatus* code, ViInt32 bufferSize, ViChar description[]) {
  const ViStatus status = IviSession_GetError(instrumentHandle, bufferSize, code, description);
  // A positive status is the size the whole text needs: what was written is
  // cut, possibly inside a character.
  if (status > 0 && bufferSize > 0 && description) EndBeforeCutCharacter(description, static_cast<std::size_t>(bufferSize) - 1);
  return status;
}

ViStatus quvek_ClearError(ViSession instrumentHandle) { return IviSession_ClearError(instrumentHandle); }

// The SessionRef keeps the record alive while this thread waits. Close can still get through: it
// shuts the lock down first, which ends the wait with VI_ERROR_INV_OBJECT, and only then waits for
// calls in flight. The reference ends on return, so owning the lock does not hold up a close.
ViStatus quvek_LockSession(ViSession instrumentHandle, ViBoolean* callerHasLock) {
  if (BadHandle(instrumentHandle)) return VI_ERROR_INV_OBJECT;
  SessionRef session;
  if (const ViStatus status = AcquireSession(instrumentHandle, session); status < 0) return status;
  return session->lock.Lock(callerHasLock);
}

// The lock does not remember its owner: with a null callerHasLock, or one pointing to true, it is
// released whichever thread asks. One pointing to VI_FALSE leaves it untouched.
ViStatus quvek_UnlockSession(ViSession instrumentHandle, ViBoolean* callerHasLock) {
  if (BadHandle(instrumentHandle)) return VI_ERROR_INV_OBJECT;
  SessionRef session;
  if (const ViStatus status = AcquireSession(instrumentHandle, session); status < 0) return status;
  return session->lock.Unlock(callerHasLock);
}

ViStatus quvek_WriteInstrData(ViSession instrumentHandle, ViChar writeBuffer[]) {
  if (BadHandle(instrumentHandle)) return VI_ERROR_INV_OBJECT;
  if (!writeBuffer) return VI_ERROR_USER_BUF;
  // The message interface is fetched before either path is chosen, so a driver without one fails
  // with E_POINTER even if it offers IQuelmorVekRawIo. Only a pointer is passed for the text, so
  // it ends at its first NUL.
  return CallDriver<IQuelmorVek>(instrumentHandle, [&](IQuelmorVek* root) {
    auto message = MessageInterface(root);
    // Through the driver's step keeping where it offers it.
    ComPtr<IQuelmorVekRawIo> raw;
    if (SUCCEEDED(root->QueryInterface(IID_PPV_ARGS(raw.ReleaseAndGetAddressOf()))) && raw) {
      ThrowIfFailed<ComError>(raw->WriteInstrData(BytesToBstr(writeBuffer)));
      return;
    }
    // WriteString requires this count, but it is not handed to the caller.
    LONG written = 0;
    ThrowIfFailed<ComError>(message->WriteString(BytesToBstr(writeBuffer), &written));
  });
}

ViStatus quvek_ReadInstrData(ViSession instrumentHandle, ViInt32 number_ofBytesToRead, ViChar readBuffer[],
                             ViInt32* numBytesRead) {
  if (BadHandle(instrumentHandle)) return VI_ERROR_INV_OBJECT;
  if (AnyNull(readBuffer, numBytesRead)) return VI_ERROR_USER_BUF;
  // Answered without reaching the driver: the buffer stays untouched, and a positive handle is not
  // looked up, so even an unknown one gets VI_SUCCESS.
  if (number_ofBytesToRead <= 0) {
    *numBytesRead = 0;
    return VI_SUCCESS;
  }
  return CallDriver<IQuelmorVek>(instrumentHandle, [&](IQuelmorVek* root) {
    auto message = MessageInterface(root);
    Bstr reply;
    ComPtr<IQuelmorVekRawIo> raw;
    // Failing to offer the raw interface is no error; the read then goes through the VISA message
    // interface.
    if (SUCCEEDED(root->QueryInterface(IID_PPV_ARGS(raw.ReleaseAndGetAddressOf()))) && raw)
      ThrowIfFailed<ComError>(raw->ReadInstrData(number_ofBytesToRead, reply.GetAddressOf()));
    else
      ThrowIfFailed<ComError>(message->ReadString(number_ofBytesToRead, reply.GetAddressOf()));
    const std::string bytes = BstrToBytes(reply);
    // The caller's count bounds what is written; a NUL follows only when it fits.
    const auto count = std::min(bytes.size(), static_cast<std::size_t>(number_ofBytesToRead));
    // With 10 bytes asked for and 4 received, 4 are copied and readBuffer[4] becomes NUL. With 10
    // received, the buffer is full and has no terminator, so the caller must go by numBytesRead.
    std::memcpy(readBuffer, bytes.data(), count);
    if (count < static_cast<std::size_t>(number_ofBytesToRead)) readBuffer[count] = '\0';
    *numBytesRead = static_cast<ViInt32>(count);
  });
}
