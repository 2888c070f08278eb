#pragma once
// The COM session object handed out by IResourceManager::Open. It answers
// IVisaSession, IBaseMessage and IMessage always, ISerial only on a session
// that reports a serial interface and IGpib only on one that reports GPIB.
// Calls are serialised per session; a closed session fails every call with
// E_VISA_INV_OBJECT.
#include <memory>
#include <mutex>

#include "com/errorinfo.h"
#include "com/server.h"
#include "session_core.h"
#include "visa/visacom.h"

namespace vek::visa {

class Session final : public vek::com::ComObject<Session, IMessage, ISerial, IGpib, ISupportErrorInfo, IMessageInput,
                                                   IMessageBytes> {
 public:
  explicit Session(std::unique_ptr<SessionCore> core);
  ~Session() override;

  HRESULT QueryInterface(REFIID riid, void** object) override;

  // IVisaSession
  HRESULT get_HardwareInterfaceType(SHORT* type) override;
  HRESULT get_ResourceName(BSTR* name) override;
  HRESULT get_Timeout(LONG* timeout) override;
  HRESULT put_Timeout(LONG timeout) override;
  HRESULT LockRsrc(AccessMode type, LONG timeout, BSTR requested_key, BSTR* access_key) override;
  HRESULT UnlockRsrc() override;
  HRESULT get_LockState(AccessMode* state) override;
  HRESULT Close() override;
  // IBaseMessage
  HRESULT get_TerminationCharacter(BYTE* value) override;
  HRESULT put_TerminationCharacter(BYTE value) override;
  HRESULT get_TerminationCharacterEnabled(VARIANT_BOOL* value) override;
  HRESULT put_TerminationCharacterEnabled(VARIANT_BOOL value) override;
  // IMessage
  HRESULT WriteString(BSTR buffer, LONG* count) override;
  HRESULT ReadString(LONG count, BSTR* reply) override;
  // IGpib
  HRESULT get_ReaddressingEnabled(VARIANT_BOOL* value) override;
  HRESULT put_ReaddressingEnabled(VARIANT_BOOL value) override;
  // ISerial
  HRESULT get_BaudRate(LONG* value) override;
  HRESULT put_BaudRate(LONG value) override;
  HRESULT get_DataBits(SHORT* value) override;
  HRESULT put_DataBits(SHORT value) override;
  HRESULT get_StopBits(SerialStopBits* value) override;
  HRESULT put_StopBits(SerialStopBits value) override;
  HRESULT get_Parity(SerialParity* value) override;
  HRESULT put_Parity(SerialParity value) override;
  HRESULT get_FlowControl(SerialFlowControl* value) override;
  HRESULT put_FlowControl(SerialFlowControl value) override;
  HRESULT get_EndIn(SerialTermination* value) override;
  HRESULT put_EndIn(SerialTermination value) override;
  HRESULT get_EndOut(SerialTermination* value) override;
  HRESULT put_EndOut(SerialTermination value) override;
  HRESULT Flush(BufferMask mask, VARIANT_BOOL discard) override;
  // IMessageInput
  HRESULT InputWaiting(VARIANT_BOOL askLine, VARIANT_BOOL* waiting) override;
  // IMessageBytes
  HRESULT WriteBytes(const char* bytes, LONG size, LONG* count) override;
  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  // Runs body(core) under the session's mutex on an open session.
  template <class Body>
  HRESULT Run(REFIID iid, Body&& body);
  template <class T, class Get>
  HRESULT GetValue(REFIID iid, T* out, Get&& get);
  template <class Change>
  HRESULT ChangeSerial(Change&& change);

  std::mutex mutex_;
  std::unique_ptr<SessionCore> core_;
  // The bytes of the message being written and of the reply being read;
  // kept so that their room is reused.
  std::string write_buffer_;
  std::string read_buffer_;
};

}  // namespace vek::visa
