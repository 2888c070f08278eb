/*
 * Turns COM calls into calls on one SessionCore and gives their outcome back as an HRESULT. A
 * method with out pointers checks or clears them first, then goes through Run, which holds the
 * session's mutex, refuses a closed core and passes the core to the method's body; plain getters
 * get there through GetValue and line settings through ChangeSerial. Text is a BSTR on the COM
 * side and one byte per character in the core, and the two message buffers are reused under that
 * same mutex.
 */
#include "session.h"

#include "com/bstr.h"
#include "com_error.h"
#include "text/byte_text.h"

namespace vek::visa {
namespace {

// Instrument text is one byte per character. A buffer kept for writes or
// reads gives back room beyond this after a long message.
constexpr std::size_t kKeptWriteRoom = 64 * 1024;

// A null source makes SysAllocStringLen reserve the characters and the terminator without filling
// the text, which WidenBytesTo then does. The length comes from the view, so a zero byte in a
// reply does not shorten the string. The caller owns the result.
BSTR ToBstr(std::string_view bytes) {
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(bytes.size()));
  if (!out) throw std::bad_alloc();
  vek::text::WidenBytesTo(out, bytes);
  return out;
}

// VARIANT_TRUE is -1, so a C++ true, which converts to 1, cannot be stored as it is.
VARIANT_BOOL ToVariantBool(bool on) { return on ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

Session::Session(std::unique_ptr<SessionCore> core) : core_(std::move(core)) {}

// Destroying core_ runs SessionCore::Close, so a session dropped without Close still gives up its
// backend and lock.
Session::~Session() = default;

// Takes no mutex and works after Close, since the interface type is fixed when the core is built.
// The type is the reported one: a serial line that an alias presents as GPIB answers IGpib and
// refuses ISerial.
HRESULT Session::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // The interface kind decides, so callers can tell a serial or GPIB session.
  if ((riid == ISerial::kIid && !core_->is_serial()) || (riid == IGpib::kIid && !core_->is_gpib())) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  return ComObject::QueryInterface(riid, object);
}

// The mutex is held for the whole body, I/O waits included, so a Close from another thread waits
// until a running read ends. It is not recursive: a body must use the core and not call back into
// another Session method that locks. The closed check sits inside RunMember so that its failure
// becomes an HRESULT like the body's own.
template <class Body>
HRESULT Session::Run(REFIID iid, Body&& body) {
  std::lock_guard<std::mutex> guard(mutex_);
  return RunMember(iid, [&] {
    if (core_->closed()) Fail(E_VISA_INV_OBJECT);
    body(*core_);
  });
}

// *out is assigned after get has returned, so a failed call leaves the caller's value as it was.
template <class T, class Get>
HRESULT Session::GetValue(REFIID iid, T* out, Get&& get) {
  if (!out) return E_POINTER;
  return Run(iid, [&](SessionCore& c) { *out = get(c); });
}

// Changes a copy of the settings and hands it over whole, because the core checks the combination
// before storing it. A refused value, such as 9 data bits, leaves the former settings in force.
template <class Change>
HRESULT Session::ChangeSerial(Change&& change) {
  return Run(ISerial::kIid, [&](SessionCore& c) {
    SerialSettings s = c.serial_settings();
    change(s);
    c.set_serial_settings(s);
  });
}

// IVisaSession

HRESULT Session::get_HardwareInterfaceType(SHORT* type) {
  return GetValue(IVisaSession::kIid, type, [](SessionCore& c) { return c.interface_type(); });
}

HRESULT Session::get_ResourceName(BSTR* name) {
  if (!name) return E_POINTER;
  return Run(IVisaSession::kIid, [&](SessionCore& c) { *name = ToBstr(c.resource_name()); });
}

HRESULT Session::get_Timeout(LONG* timeout) {
  return GetValue(IVisaSession::kIid, timeout, [](SessionCore& c) { return c.timeout(); });
}

HRESULT Session::put_Timeout(LONG timeout) {
  return Run(IVisaSession::kIid, [&](SessionCore& c) { c.set_timeout(timeout); });
}

// The key is cleared before anything can fail, so a caller does not free a stale pointer. Types
// other than EXCLUSIVE_LOCK are refused, and the requested key is ignored. Waiting for the lock
// holds the session's mutex, so other calls on this session wait too.
HRESULT Session::LockRsrc(AccessMode type, LONG timeout, BSTR /*requested_key*/, BSTR* access_key) {
  if (access_key) *access_key = nullptr;
  return Run(IVisaSession::kIid, [&](SessionCore& c) {
    if (type != EXCLUSIVE_LOCK) Fail(E_VISA_INV_LOCK_TYPE);
    c.Lock(timeout);
    // An exclusive lock has no access key.
    if (access_key) *access_key = ToBstr("");
  });
}

HRESULT Session::UnlockRsrc() {
  return Run(IVisaSession::kIid, [](SessionCore& c) { c.Unlock(); });
}

HRESULT Session::get_LockState(AccessMode* state) {
  return GetValue(IVisaSession::kIid, state,
                  [](SessionCore& c) { return c.lock_held() ? EXCLUSIVE_LOCK : NO_LOCK; });
}

// A second Close fails with E_VISA_INV_OBJECT, because Run finds the core closed already.
HRESULT Session::Close() {
  return Run(IVisaSession::kIid, [](SessionCore& c) { c.Close(); });
}

// IBaseMessage

HRESULT Session::get_TerminationCharacter(BYTE* value) {
  return GetValue(IBaseMessage::kIid, value, [](SessionCore& c) { return c.termination_character(); });
}

HRESULT Session::put_TerminationCharacter(BYTE value) {
  return Run(IBaseMessage::kIid, [&](SessionCore& c) { c.set_termination_character(value); });
}

HRESULT Session::get_TerminationCharacterEnabled(VARIANT_BOOL* value) {
  return GetValue(IBaseMessage::kIid, value,
                  [](SessionCore& c) { return ToVariantBool(c.termination_character_enabled()); });
}

// Any nonzero value counts as true, so a caller that passes 1 instead of VARIANT_TRUE is
// understood.
HRESULT Session::put_TerminationCharacterEnabled(VARIANT_BOOL value) {
  return Run(IBaseMessage::kIid, [&](SessionCore& c) { c.set_termination_character_enabled(value != 0); });
}

// IMessage

HRESULT Session::WriteString(BSTR buffer, LONG* count) {
  if (count) *count = 0;
  return Run(IMessage::kIid, [&](SessionCore& c) {
    vek::text::NarrowBytesTo(write_buffer_, vek::com::BstrView(buffer), 0xFF, '?');
    // WriteBuffer may append end characters to write_buffer_, but its result leaves them out:
    // "*IDN?" with a line feed added sends 6 bytes and reports 5.
    std::size_t written = c.WriteBuffer(write_buffer_);
    // clear() would keep the capacity; swapping with an empty string gives it up.
    if (write_buffer_.capacity() > kKeptWriteRoom) std::string().swap(write_buffer_);
    if (count) *count = static_cast<LONG>(written);
  });
}

HRESULT Session::WriteBytes(const char* bytes, LONG size, LONG* count) {
  if (count) *count = 0;
  // Reported as WriteString's failures are: it is the same write.
  return Run(IMessage::kIid, [&](SessionCore& c) {
    // Checked before the cast below, which would turn a negative size into a huge one. Null with
    // size 0 is an empty message, which can still send a termination character if EndOut asks for
    // it.
    if (size < 0 || (size > 0 && !bytes)) Fail(E_VISA_INV_PARAMETER);
    write_buffer_.assign(bytes ? bytes : "", static_cast<std::size_t>(size));
    std::size_t written = c.WriteBuffer(write_buffer_);
    if (write_buffer_.capacity() > kKeptWriteRoom) std::string().swap(write_buffer_);
    if (count) *count = static_cast<LONG>(written);
  });
}

HRESULT Session::ReadString(LONG count, BSTR* reply) {
  if (!reply) return E_POINTER;
  *reply = nullptr;
  return Run(IMessage::kIid, [&](SessionCore& c) {
    if (count < 0) Fail(E_VISA_INV_PARAMETER);
    *reply = ToBstr(c.ReadMessage(static_cast<std::size_t>(count), read_buffer_));
    // The reply may lie in read_buffer_, so its room is given up after ToBstr has copied the text.
    if (read_buffer_.capacity() > kKeptWriteRoom) std::string().swap(read_buffer_);
  });
}

// IGpib

HRESULT Session::get_ReaddressingEnabled(VARIANT_BOOL* value) {
  return GetValue(IGpib::kIid, value, [](SessionCore& c) { return ToVariantBool(c.readdressing()); });
}

HRESULT Session::put_ReaddressingEnabled(VARIANT_BOOL value) {
  return Run(IGpib::kIid, [&](SessionCore& c) { c.set_readdressing(value != 0); });
}

// ISerial

HRESULT Session::get_BaudRate(LONG* value) {
  return GetValue(ISerial::kIid, value, [](SessionCore& c) { return c.serial_settings().baud_rate; });
}

HRESULT Session::put_BaudRate(LONG value) {
  return ChangeSerial([&](SerialSettings& s) { s.baud_rate = value; });
}

HRESULT Session::get_DataBits(SHORT* value) {
  return GetValue(ISerial::kIid, value, [](SessionCore& c) { return c.serial_settings().data_bits; });
}

HRESULT Session::put_DataBits(SHORT value) {
  return ChangeSerial([&](SerialSettings& s) { s.data_bits = value; });
}

HRESULT Session::get_StopBits(SerialStopBits* value) {
  return GetValue(ISerial::kIid, value, [](SessionCore& c) { return c.serial_settings().stop_bits; });
}

HRESULT Session::put_StopBits(SerialStopBits value) {
  return ChangeSerial([&](SerialSettings& s) { s.stop_bits = value; });
}

HRESULT Session::get_Parity(SerialParity* value) {
  return GetValue(ISerial::kIid, value, [](SessionCore& c) { return c.serial_settings().parity; });
}

HRESULT Session::put_Parity(SerialParity value) {
  return ChangeSerial([&](SerialSettings& s) { s.parity = value; });
}

HRESULT Session::get_FlowControl(SerialFlowControl* value) {
  return GetValue(ISerial::kIid, value, [](SessionCore& c) {
    return static_cast<SerialFlowControl>(c.serial_settings().flow_control);
  });
}

HRESULT Session::put_FlowControl(SerialFlowControl value) {
  return ChangeSerial([&](SerialSettings& s) { s.flow_control = value; });
}

HRESULT Session::get_EndIn(SerialTermination* value) {
  return GetValue(ISerial::kIid, value, [](SessionCore& c) { return c.end_in(); });
}

// EndIn and EndOut are framing rules kept in the core, not line settings, so they bypass
// ChangeSerial and do not touch the backend.
HRESULT Session::put_EndIn(SerialTermination value) {
  return Run(ISerial::kIid, [&](SessionCore& c) { c.set_end_in(value); });
}

HRESULT Session::get_EndOut(SerialTermination* value) {
  return GetValue(ISerial::kIid, value, [](SessionCore& c) { return c.end_out(); });
}

HRESULT Session::put_EndOut(SerialTermination value) {
  return Run(ISerial::kIid, [&](SessionCore& c) { c.set_end_out(value); });
}

HRESULT Session::Flush(BufferMask mask, VARIANT_BOOL /*discard*/) {
  // Input is always discarded: there is no reader to hand flushed input to.
  return Run(ISerial::kIid, [&](SessionCore& c) { c.Flush(mask); });
}

// With askLine false the answer comes from bytes the core has kept; otherwise the backend is asked
// too if none are kept.
HRESULT Session::InputWaiting(VARIANT_BOOL askLine, VARIANT_BOOL* waiting) {
  return GetValue(IMessage::kIid, waiting,
                  [&](SessionCore& c) { return c.InputWaiting(askLine != VARIANT_FALSE) ? VARIANT_TRUE : VARIANT_FALSE; });
}

// These are the interface ids that the methods above pass to Run. InputWaiting and WriteBytes
// report under IMessage, so their own interfaces are not listed; a method reporting under a new id
// needs it added here.
HRESULT Session::InterfaceSupportsErrorInfo(REFIID riid) {
  for (const IID* iid : {&IVisaSession::kIid, &IBaseMessage::kIid, &IMessage::kIid, &ISerial::kIid, &IGpib::kIid})
    if (riid == *iid) return S_OK;
  return S_FALSE;
}

}  // namespace vek::visa
