#pragma once
// The VISA COM interfaces of our I/O library, as callers see them: the
// resource manager (created by the ProgID "VISA.GlobalRM"), the session, the
// message interfaces and the serial and GPIB interfaces, with their
// enumerations, the VISA COM HRESULTs and their texts.
//
// A session answers IVisaSession, IBaseMessage and IMessage; a serial session
// also ISerial, a GPIB session (or a resource aliased as GPIB) also IGpib.
// Every failing member returns a VISA HRESULT below and sets the thread's
// error information (interface IID of the called interface, description the
// code's text).
#include <iterator>
#include <string_view>

#include "com/bstr.h"
#include "com/unknown.h"
#include "com/variant.h"

// Access and lock modes (Open's mode, LockRsrc's type, LockState).
enum AccessMode : LONG {
  NO_LOCK = 0,
  EXCLUSIVE_LOCK = 1,
  SHARED_LOCK = 2,
  LOAD_CONFIG = 4,
};

// get_HardwareInterfaceType values.
enum HardwareInterfaceType : SHORT {
  INTF_GPIB = 1,
  INTF_VXI = 2,
  INTF_GPIB_VXI = 3,
  INTF_ASRL = 4,
  INTF_PXI = 5,
  INTF_TCPIP = 6,
  INTF_USB = 7,
};

enum SerialStopBits : LONG {
  ASRL_STOP_ONE = 10,
  ASRL_STOP_ONE5 = 15,
  ASRL_STOP_TWO = 20,
};

enum SerialParity : LONG {
  ASRL_PAR_NONE = 0,
  ASRL_PAR_ODD = 1,
  ASRL_PAR_EVEN = 2,
  ASRL_PAR_MARK = 3,
  ASRL_PAR_SPACE = 4,
};

// Flags; XON/XOFF is the only one a serial line here applies in software
// (RTS/CTS through the line's hardware handshake, DTR/DSR not at all).
enum SerialFlowControl : LONG {
  ASRL_FLOW_NONE = 0,
  ASRL_FLOW_XON_XOFF = 1,
  ASRL_FLOW_RTS_CTS = 2,
  ASRL_FLOW_DTR_DSR = 4,
};

// EndIn: what ends a read; EndOut: what a write sends at its end.
enum SerialTermination : LONG {
  ASRL_END_NONE = 0,
  ASRL_END_LAST_BIT = 1,
  ASRL_END_TERMCHAR = 2,
  ASRL_END_BREAK = 3,
};

enum BufferMask : LONG {
  READ_BUF = 1,
  WRITE_BUF = 2,
  READ_BUF_DISCARD = 4,
  WRITE_BUF_DISCARD = 8,
  IO_IN_BUF = 16,
  IO_OUT_BUF = 32,
  IO_IN_BUF_DISCARD = 64,
  IO_OUT_BUF_DISCARD = 128,
};

struct IVisaSession;

struct IResourceManager : IUnknown {
  VEK_INTERFACE_IID("{DB8CBF02-D6D3-11D4-AA51-00A024EE30BD}");
  // The resource names matching a VISA expression ("?*::INSTR", "ASRL*", ...)
  // as a one-dimensional SAFEARRAY of BSTR (lower bound 0). No match:
  // E_VISA_RSRC_NFOUND and *list null.
  virtual HRESULT FindRsrc(BSTR expr, SAFEARRAY** list) = 0;
  // Opens a session; with EXCLUSIVE_LOCK in mode the session holds the
  // resource's exclusive lock on return (waiting at most open_timeout ms,
  // else E_VISA_RSRC_LOCKED). LOAD_CONFIG is accepted and changes nothing;
  // SHARED_LOCK is no open mode (E_VISA_INV_ACC_MODE). options is ignored.
  // Names: aliases of the alias file, ASRL<n>::INSTR (/dev/ttyS<n-1>),
  // ASRL/dev/<terminal>::INSTR, TCPIP<b>::<host>::<port>::SOCKET,
  // USB<b>::<vid>::<pid>::<serial>[::<intf>]::INSTR; a GPIB name only
  // through an alias. Unknown resource: E_VISA_RSRC_NFOUND; malformed name:
  // E_VISA_INV_RSRC_NAME.
  virtual HRESULT Open(BSTR name, AccessMode mode, LONG open_timeout, BSTR options,
                       IVisaSession** session) = 0;
};

struct IVisaSession : IUnknown {
  VEK_INTERFACE_IID("{DB8CBF03-D6D3-11D4-AA51-00A024EE30BD}");
  virtual HRESULT get_HardwareInterfaceType(SHORT* type) = 0;
  // The canonical resource name (upper case, as the library writes it).
  virtual HRESULT get_ResourceName(BSTR* name) = 0;
  // I/O time-out in ms bounding every read and write (default 2000; -1 waits
  // without limit, other negative values are refused).
  virtual HRESULT get_Timeout(LONG* timeout) = 0;
  virtual HRESULT put_Timeout(LONG timeout) = 0;
  // Only EXCLUSIVE_LOCK is offered (others: E_VISA_INV_LOCK_TYPE). The lock is
  // shared by every session of every process on the same resource; nested
  // locks by one session count. Waits at most timeout ms (E_VISA_TMO). While
  // another session holds the lock, this session's reads and writes fail with
  // E_VISA_RSRC_LOCKED.
  virtual HRESULT LockRsrc(AccessMode type, LONG timeout, BSTR requested_key, BSTR* access_key) = 0;
  // Gives up one level of this session's lock (E_VISA_SESN_NLOCKED when it
  // holds none).
  virtual HRESULT UnlockRsrc() = 0;
  // EXCLUSIVE_LOCK while this session holds the lock, else NO_LOCK.
  virtual HRESULT get_LockState(AccessMode* state) = 0;
  // Ends the session (releasing its lock); every later call on it fails with
  // E_VISA_INV_OBJECT.
  virtual HRESULT Close() = 0;
};

struct IBaseMessage : IVisaSession {
  VEK_INTERFACE_IID("{DB8CBF04-D6D3-11D4-AA51-00A024EE30BD}");
  using Base = IVisaSession;
  // The character that ends a read when enabled (line feed by default).
  virtual HRESULT get_TerminationCharacter(BYTE* value) = 0;
  virtual HRESULT put_TerminationCharacter(BYTE value) = 0;
  virtual HRESULT get_TerminationCharacterEnabled(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_TerminationCharacterEnabled(VARIANT_BOOL value) = 0;
};

struct IMessage : IBaseMessage {
  VEK_INTERFACE_IID("{DB8CBF05-D6D3-11D4-AA51-00A024EE30BD}");
  using Base = IBaseMessage;
  // Sends the text as one message (characters above 0xFF go out as '?').
  // A serial session with EndOut ASRL_END_TERMCHAR appends the termination
  // character, a socket session a line feed, each unless the text already
  // ends with it; so does a serial line that an alias presents as GPIB or
  // USB, whose end of message a line feed stands for.
  virtual HRESULT WriteString(BSTR buffer, LONG* count) = 0;
  // One reply of at most count characters, ending at the instrument's end of
  // message (the end character is part of the reply); what follows stays
  // buffered for the next read. The end is the termination character when
  // it is enabled or a serial session's EndIn is ASRL_END_TERMCHAR (the
  // serial default), else a line feed on a socket; on USB also the device's
  // end of message. A time-out fails with E_VISA_TMO and drops what the read
  // had received so far; a peer that went away fails at once with
  // E_VISA_CONN_LOST.
  virtual HRESULT ReadString(LONG count, BSTR* reply) = 0;
};

// This library's own addition, beside the VISA COM interfaces: whether input
// has arrived that no read has taken yet, so that a caller can tell a stale
// reply from the answer to what it is about to ask. Never waits. Without
// askLine only what the session itself holds counts (no system call); with
// it the line is asked too (one system call).
struct IMessageInput : IUnknown {
  VEK_INTERFACE_IID("{0F220A20-65D1-490A-B0B8-F02B83CC6EE0}");
  virtual HRESULT InputWaiting(VARIANT_BOOL askLine, VARIANT_BOOL* waiting) = 0;
};

// This library's own addition too: a message given as the bytes it is made
// of, one per character, for a caller whose text is bytes already; it goes
// out exactly as WriteString of the text whose characters are those bytes,
// without the round trip through UTF-16.
struct IMessageBytes : IUnknown {
  VEK_INTERFACE_IID("{F96D7236-FD82-4793-979C-3A9321D00EFB}");
  virtual HRESULT WriteBytes(const char* bytes, LONG size, LONG* count) = 0;
};

struct IGpib : IBaseMessage {
  VEK_INTERFACE_IID("{DB8CBF09-D6D3-11D4-AA51-00A024EE30BD}");
  using Base = IBaseMessage;
  virtual HRESULT get_ReaddressingEnabled(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ReaddressingEnabled(VARIANT_BOOL value) = 0;
};

struct ISerial : IBaseMessage {
  VEK_INTERFACE_IID("{DB8CBF0C-D6D3-11D4-AA51-00A024EE30BD}");
  using Base = IBaseMessage;
  virtual HRESULT get_BaudRate(LONG* value) = 0;
  virtual HRESULT put_BaudRate(LONG value) = 0;
  virtual HRESULT get_DataBits(SHORT* value) = 0;
  virtual HRESULT put_DataBits(SHORT value) = 0;
  virtual HRESULT get_StopBits(SerialStopBits* value) = 0;
  virtual HRESULT put_StopBits(SerialStopBits value) = 0;
  virtual HRESULT get_Parity(SerialParity* value) = 0;
  virtual HRESULT put_Parity(SerialParity value) = 0;
  virtual HRESULT get_FlowControl(SerialFlowControl* value) = 0;
  virtual HRESULT put_FlowControl(SerialFlowControl value) = 0;
  virtual HRESULT get_EndIn(SerialTermination* value) = 0;
  virtual HRESULT put_EndIn(SerialTermination value) = 0;
  virtual HRESULT get_EndOut(SerialTermination* value) = 0;
  virtual HRESULT put_EndOut(SerialTermination value) = 0;
  // Any input flag (READ_BUF, READ_BUF_DISCARD, IO_IN_BUF, IO_IN_BUF_DISCARD)
  // drops unread input, whatever `discard` says; IO_OUT_BUF waits (within the
  // time-out) until written output has gone, IO_OUT_BUF_DISCARD drops it.
  // Writes are not buffered here, so WRITE_BUF has nothing to do.
  virtual HRESULT Flush(BufferMask mask, VARIANT_BOOL discard) = 0;
};

// The resource manager class of our library.
inline constexpr CLSID CLSID_VisaGlobalRM = vek::com::Guid("{B346314E-24FE-43E5-9085-CB012F1B9E56}");
inline constexpr const char16_t* kVisaGlobalRMProgId = u"VISA.GlobalRM";

// VISA COM HRESULTs: 0x80040000 plus the low 16 bits of the VISA status.
constexpr HRESULT E_VISA_SYSTEM_ERROR = static_cast<HRESULT>(0x80040000u);
constexpr HRESULT E_VISA_INV_OBJECT = static_cast<HRESULT>(0x8004000Eu);
constexpr HRESULT E_VISA_RSRC_LOCKED = static_cast<HRESULT>(0x8004000Fu);
constexpr HRESULT E_VISA_INV_EXPR = static_cast<HRESULT>(0x80040010u);
constexpr HRESULT E_VISA_RSRC_NFOUND = static_cast<HRESULT>(0x80040011u);
constexpr HRESULT E_VISA_INV_RSRC_NAME = static_cast<HRESULT>(0x80040012u);
constexpr HRESULT E_VISA_INV_ACC_MODE = static_cast<HRESULT>(0x80040013u);
constexpr HRESULT E_VISA_TMO = static_cast<HRESULT>(0x80040015u);
constexpr HRESULT E_VISA_CLOSING_FAILED = static_cast<HRESULT>(0x80040016u);
constexpr HRESULT E_VISA_INV_DEGREE = static_cast<HRESULT>(0x8004001Bu);
constexpr HRESULT E_VISA_INV_JOB_ID = static_cast<HRESULT>(0x8004001Cu);
constexpr HRESULT E_VISA_NSUP_ATTR = static_cast<HRESULT>(0x8004001Du);
constexpr HRESULT E_VISA_NSUP_ATTR_STATE = static_cast<HRESULT>(0x8004001Eu);
constexpr HRESULT E_VISA_ATTR_READONLY = static_cast<HRESULT>(0x8004001Fu);
constexpr HRESULT E_VISA_INV_LOCK_TYPE = static_cast<HRESULT>(0x80040020u);
constexpr HRESULT E_VISA_INV_ACCESS_KEY = static_cast<HRESULT>(0x80040021u);
constexpr HRESULT E_VISA_INV_EVENT = static_cast<HRESULT>(0x80040026u);
constexpr HRESULT E_VISA_INV_MECH = static_cast<HRESULT>(0x80040027u);
constexpr HRESULT E_VISA_HNDLR_NINSTALLED = static_cast<HRESULT>(0x80040028u);
constexpr HRESULT E_VISA_INV_HNDLR_REF = static_cast<HRESULT>(0x80040029u);
constexpr HRESULT E_VISA_INV_CONTEXT = static_cast<HRESULT>(0x8004002Au);
constexpr HRESULT E_VISA_QUEUE_OVERFLOW = static_cast<HRESULT>(0x8004002Du);
constexpr HRESULT E_VISA_NENABLED = static_cast<HRESULT>(0x8004002Fu);
constexpr HRESULT E_VISA_ABORT = static_cast<HRESULT>(0x80040030u);
constexpr HRESULT E_VISA_RAW_WR_PROT_VIOL = static_cast<HRESULT>(0x80040034u);
constexpr HRESULT E_VISA_RAW_RD_PROT_VIOL = static_cast<HRESULT>(0x80040035u);
constexpr HRESULT E_VISA_OUTP_PROT_VIOL = static_cast<HRESULT>(0x80040036u);
constexpr HRESULT E_VISA_INP_PROT_VIOL = static_cast<HRESULT>(0x80040037u);
constexpr HRESULT E_VISA_BERR = static_cast<HRESULT>(0x80040038u);
constexpr HRESULT E_VISA_IN_PROGRESS = static_cast<HRESULT>(0x80040039u);
constexpr HRESULT E_VISA_INV_SETUP = static_cast<HRESULT>(0x8004003Au);
constexpr HRESULT E_VISA_QUEUE_ERROR = static_cast<HRESULT>(0x8004003Bu);
constexpr HRESULT E_VISA_ALLOC = static_cast<HRESULT>(0x8004003Cu);
constexpr HRESULT E_VISA_INV_MASK = static_cast<HRESULT>(0x8004003Du);
constexpr HRESULT E_VISA_IO = static_cast<HRESULT>(0x8004003Eu);
constexpr HRESULT E_VISA_INV_FMT = static_cast<HRESULT>(0x8004003Fu);
constexpr HRESULT E_VISA_NSUP_FMT = static_cast<HRESULT>(0x80040041u);
constexpr HRESULT E_VISA_LINE_IN_USE = static_cast<HRESULT>(0x80040042u);
constexpr HRESULT E_VISA_NSUP_MODE = static_cast<HRESULT>(0x80040046u);
constexpr HRESULT E_VISA_SRQ_NOCCURRED = static_cast<HRESULT>(0x8004004Au);
constexpr HRESULT E_VISA_INV_SPACE = static_cast<HRESULT>(0x8004004Eu);
constexpr HRESULT E_VISA_INV_OFFSET = static_cast<HRESULT>(0x80040051u);
constexpr HRESULT E_VISA_INV_WIDTH = static_cast<HRESULT>(0x80040052u);
constexpr HRESULT E_VISA_NSUP_OFFSET = static_cast<HRESULT>(0x80040054u);
constexpr HRESULT E_VISA_NSUP_VAR_WIDTH = static_cast<HRESULT>(0x80040055u);
constexpr HRESULT E_VISA_WINDOW_NMAPPED = static_cast<HRESULT>(0x80040057u);
constexpr HRESULT E_VISA_RESP_PENDING = static_cast<HRESULT>(0x80040059u);
constexpr HRESULT E_VISA_NLISTENERS = static_cast<HRESULT>(0x8004005Fu);
constexpr HRESULT E_VISA_NCIC = static_cast<HRESULT>(0x80040060u);
constexpr HRESULT E_VISA_NSYS_CNTLR = static_cast<HRESULT>(0x80040061u);
constexpr HRESULT E_VISA_NSUP_OPER = static_cast<HRESULT>(0x80040067u);
constexpr HRESULT E_VISA_INTR_PENDING = static_cast<HRESULT>(0x80040068u);
constexpr HRESULT E_VISA_ASRL_PARITY = static_cast<HRESULT>(0x8004006Au);
constexpr HRESULT E_VISA_ASRL_FRAMING = static_cast<HRESULT>(0x8004006Bu);
constexpr HRESULT E_VISA_ASRL_OVERRUN = static_cast<HRESULT>(0x8004006Cu);
constexpr HRESULT E_VISA_TRIG_NMAPPED = static_cast<HRESULT>(0x8004006Eu);
constexpr HRESULT E_VISA_NSUP_ALIGN_OFFSET = static_cast<HRESULT>(0x80040070u);
constexpr HRESULT E_VISA_USER_BUF = static_cast<HRESULT>(0x80040071u);
constexpr HRESULT E_VISA_RSRC_BUSY = static_cast<HRESULT>(0x80040072u);
constexpr HRESULT E_VISA_NSUP_WIDTH = static_cast<HRESULT>(0x80040076u);
constexpr HRESULT E_VISA_INV_PARAMETER = static_cast<HRESULT>(0x80040078u);
constexpr HRESULT E_VISA_INV_PROT = static_cast<HRESULT>(0x80040079u);
constexpr HRESULT E_VISA_INV_SIZE = static_cast<HRESULT>(0x8004007Bu);
constexpr HRESULT E_VISA_WINDOW_MAPPED = static_cast<HRESULT>(0x80040080u);
constexpr HRESULT E_VISA_NIMPL_OPER = static_cast<HRESULT>(0x80040081u);
constexpr HRESULT E_VISA_INV_LENGTH = static_cast<HRESULT>(0x80040083u);
constexpr HRESULT E_VISA_INV_MODE = static_cast<HRESULT>(0x80040091u);
constexpr HRESULT E_VISA_SESN_NLOCKED = static_cast<HRESULT>(0x8004009Cu);
constexpr HRESULT E_VISA_MEM_NSHARED = static_cast<HRESULT>(0x8004009Du);
constexpr HRESULT E_VISA_LIBRARY_NFOUND = static_cast<HRESULT>(0x8004009Eu);
constexpr HRESULT E_VISA_NSUP_INTR = static_cast<HRESULT>(0x8004009Fu);
constexpr HRESULT E_VISA_INV_LINE = static_cast<HRESULT>(0x800400A0u);
constexpr HRESULT E_VISA_FILE_ACCESS = static_cast<HRESULT>(0x800400A1u);
constexpr HRESULT E_VISA_FILE_IO = static_cast<HRESULT>(0x800400A2u);
constexpr HRESULT E_VISA_NSUP_LINE = static_cast<HRESULT>(0x800400A3u);
constexpr HRESULT E_VISA_NSUP_MECH = static_cast<HRESULT>(0x800400A4u);
constexpr HRESULT E_VISA_INTF_NUM_NCONFIG = static_cast<HRESULT>(0x800400A5u);
constexpr HRESULT E_VISA_CONN_LOST = static_cast<HRESULT>(0x800400A6u);

namespace vek::visa {

struct ErrorTextEntry {
  HRESULT code;
  const char16_t* text;
};

// The text of every VISA COM error code: its symbol, ": " and the VISA
// description of the error.
inline constexpr ErrorTextEntry kErrorTexts[] = {
    {E_VISA_SYSTEM_ERROR, u"E_VISA_SYSTEM_ERROR: Unknown system error (miscellaneous error)."},
    {E_VISA_INV_OBJECT, u"E_VISA_INV_OBJECT: The given session or object reference is invalid."},
    {E_VISA_RSRC_LOCKED,
     u"E_VISA_RSRC_LOCKED: Specified type of lock cannot be obtained, or specified operation "
     u"cannot be performed, because the resource is locked."},
    {E_VISA_INV_EXPR, u"E_VISA_INV_EXPR: Invalid expression specified for search."},
    {E_VISA_RSRC_NFOUND, u"E_VISA_RSRC_NFOUND: Specified expression does not match any devices."},
    {E_VISA_INV_RSRC_NAME, u"E_VISA_INV_RSRC_NAME: Invalid resource reference specified. Parsing error."},
    {E_VISA_INV_ACC_MODE, u"E_VISA_INV_ACC_MODE: Invalid access mode."},
    {E_VISA_TMO, u"E_VISA_TMO: Timeout expired before operation completed."},
    {E_VISA_CLOSING_FAILED,
     u"E_VISA_CLOSING_FAILED: Unable to deallocate the previously allocated data structures "
     u"corresponding to this session or object reference."},
    {E_VISA_INV_DEGREE, u"E_VISA_INV_DEGREE: Specified degree is invalid."},
    {E_VISA_INV_JOB_ID, u"E_VISA_INV_JOB_ID: Specified job identifier is invalid"},
    {E_VISA_NSUP_ATTR,
     u"E_VISA_NSUP_ATTR: The specified attribute is not defined or supported by the referenced "
     u"session, event, or find list."},
    {E_VISA_NSUP_ATTR_STATE,
     u"E_VISA_NSUP_ATTR_STATE: The specified state of the attribute is not valid, or is not "
     u"supported as defined by the session, event, or find list."},
    {E_VISA_ATTR_READONLY, u"E_VISA_ATTR_READONLY: The specified attribute is read-only"},
    {E_VISA_INV_LOCK_TYPE, u"E_VISA_INV_LOCK_TYPE: The specified type of lock is not supported by this resource."},
    {E_VISA_INV_ACCESS_KEY,
     u"E_VISA_INV_ACCESS_KEY: The requestedKey value passed in is not a valid access key to the "
     u"specified resource"},
    {E_VISA_INV_EVENT, u"E_VISA_INV_EVENT: Specified event type is not supported by the resource."},
    {E_VISA_INV_MECH, u"E_VISA_INV_MECH: Invalid mechanism specified."},
    {E_VISA_HNDLR_NINSTALLED, u"E_VISA_HNDLR_NINSTALLED: A handler was not installed."},
    {E_VISA_INV_HNDLR_REF,
     u"E_VISA_INV_HNDLR_REF: The given handler reference is either invalid or was not installed."},
    {E_VISA_INV_CONTEXT, u"E_VISA_INV_CONTEXT: Specified event context is invalid."},
    {E_VISA_QUEUE_OVERFLOW,
     u"E_VISA_QUEUE_OVERFLOW: The event queue for the specified type has overflowed (usually due "
     u"to previous events not having been closed)."},
    {E_VISA_NENABLED,
     u"E_VISA_NENABLED: You must be enabled for events of the specified type in order to receive "
     u"them."},
    {E_VISA_ABORT, u"E_VISA_ABORT: User abort occurred during transfer."},
    {E_VISA_RAW_WR_PROT_VIOL,
     u"E_VISA_RAW_WR_PROT_VIOL: Violation of raw write protocol occurred during transfer."},
    {E_VISA_RAW_RD_PROT_VIOL,
     u"E_VISA_RAW_RD_PROT_VIOL: Violation of raw read protocol occurred during transfer."},
    {E_VISA_OUTP_PROT_VIOL,
     u"E_VISA_OUTP_PROT_VIOL: Device reported an output protocol error during transfer."},
    {E_VISA_INP_PROT_VIOL,
     u"E_VISA_INP_PROT_VIOL: Device reported an input protocol error during transfer"},
    {E_VISA_BERR, u"E_VISA_BERR: Bus error occurred during transfer."},
    {E_VISA_IN_PROGRESS,
     u"E_VISA_IN_PROGRESS: Unable to queue the asynchronous operation because there is already an "
     u"operation in progress."},
    {E_VISA_INV_SETUP,
     u"E_VISA_INV_SETUP: Implementation-specific configuration is corrupt or invalid, or the "
     u"resource ."},
    {E_VISA_QUEUE_ERROR, u"E_VISA_QUEUE_ERROR: Unable to queue asynchronous operation."},
    {E_VISA_ALLOC,
     u"E_VISA_ALLOC: Insufficient system resources to perform necessary memory allocation."},
    {E_VISA_INV_MASK, u"E_VISA_INV_MASK: Invalid buffer mask specified."},
    {E_VISA_IO, u"E_VISA_IO: An unknown I/O error occured during transfer."},
    {E_VISA_INV_FMT, u"E_VISA_INV_FMT: A format specifier in the format string is invalid."},
    {E_VISA_NSUP_FMT, u"E_VISA_NSUP_FMT: A format specifier in the format string is not supported."},
    {E_VISA_LINE_IN_USE, u"E_VISA_LINE_IN_USE: The specified trigger line is currently in use."},
    {E_VISA_NSUP_MODE,
     u"E_VISA_NSUP_MODE: The specified mode is not supported by this VISA implementation."},
    {E_VISA_SRQ_NOCCURRED,
     u"E_VISA_SRQ_NOCCURRED: Service request has not been received for the session."},
    {E_VISA_INV_SPACE, u"E_VISA_INV_SPACE: Invalid address space specified."},
    {E_VISA_INV_OFFSET, u"E_VISA_INV_OFFSET: Invalid offset specified."},
    {E_VISA_INV_WIDTH, u"E_VISA_INV_WIDTH: Invalid source or destination width specified."},
    {E_VISA_NSUP_OFFSET, u"E_VISA_NSUP_OFFSET: Specified offset is not accessible from this hardware."},
    {E_VISA_NSUP_VAR_WIDTH,
     u"E_VISA_NSUP_VAR_WIDTH: Cannot support source and destination widths that are different."},
    {E_VISA_WINDOW_NMAPPED, u"E_VISA_WINDOW_NMAPPED: The specified session is not currently mapped."},
    {E_VISA_RESP_PENDING,
     u"E_VISA_RESP_PENDING: A previous response is still pending, causing a multiple query error."},
    {E_VISA_NLISTENERS,
     u"E_VISA_NLISTENERS: No-listeners condition is detected (both NRFD and NDAC are deasserted)."},
    {E_VISA_NCIC,
     u"E_VISA_NCIC: The interface associated with this session is not currently the controller in "
     u"charge."},
    {E_VISA_NSYS_CNTLR,
     u"E_VISA_NSYS_CNTLR: The interface associated with this session is not the system controller."},
    {E_VISA_NSUP_OPER,
     u"E_VISA_NSUP_OPER: The given session or object reference does not support this operation."},
    {E_VISA_INTR_PENDING, u"E_VISA_INTR_PENDING: An interrupt is still pending from a previous call."},
    {E_VISA_ASRL_PARITY, u"E_VISA_ASRL_PARITY: A parity error occurred during transfer."},
    {E_VISA_ASRL_FRAMING, u"E_VISA_ASRL_FRAMING: A framing error occurred during transfer."},
    {E_VISA_ASRL_OVERRUN,
     u"E_VISA_ASRL_OVERRUN: An overrun error occurred during transfer. A character was not read "
     u"from the hardware before the next character arrived."},
    {E_VISA_TRIG_NMAPPED,
     u"E_VISA_TRIG_NMAPPED: The path from trigSrc to trigDest is not currently mapped."},
    {E_VISA_NSUP_ALIGN_OFFSET,
     u"E_VISA_NSUP_ALIGN_OFFSET: The specified offset is not properly aligned for the access width "
     u"of the operation."},
    {E_VISA_USER_BUF,
     u"E_VISA_USER_BUF: A specified user buffer is not valid or cannot be accessed for the "
     u"required size."},
    {E_VISA_RSRC_BUSY, u"E_VISA_RSRC_BUSY: The resource is valid, but VISA cannot currently access it."},
    {E_VISA_NSUP_WIDTH, u"E_VISA_NSUP_WIDTH: Specified width is not supported by this hardware."},
    {E_VISA_INV_PARAMETER,
     u"E_VISA_INV_PARAMETER: The value of some parameter (which parameter is not known) is invalid."},
    {E_VISA_INV_PROT, u"E_VISA_INV_PROT: The protocol specified is invalid."},
    {E_VISA_INV_SIZE, u"E_VISA_INV_SIZE: Invalid size of window specified."},
    {E_VISA_WINDOW_MAPPED,
     u"E_VISA_WINDOW_MAPPED: The specified session currently contains a mapped window."},
    {E_VISA_NIMPL_OPER, u"E_VISA_NIMPL_OPER: The given operation is not implemented."},
    {E_VISA_INV_LENGTH, u"E_VISA_INV_LENGTH: Invalid length specified."},
    {E_VISA_INV_MODE, u"E_VISA_INV_MODE: The specified mode is invalid."},
    {E_VISA_SESN_NLOCKED, u"E_VISA_SESN_NLOCKED: The current session did not have any lock on the resource."},
    {E_VISA_MEM_NSHARED, u"E_VISA_MEM_NSHARED: The device does not export any memory."},
    {E_VISA_LIBRARY_NFOUND,
     u"E_VISA_LIBRARY_NFOUND: A code library required by VISA could not be located or loaded."},
    {E_VISA_NSUP_INTR,
     u"E_VISA_NSUP_INTR: The interface cannot generate an interrupt on the requested level or with "
     u"the requested statusID value."},
    {E_VISA_INV_LINE, u"E_VISA_INV_LINE: The value specified by the line parameter is invalid."},
    {E_VISA_FILE_ACCESS,
     u"E_VISA_FILE_ACCESS: An error occurred while trying to open the specified file. Possible "
     u"reasons include an invalid path or lack of access rights."},
    {E_VISA_FILE_IO, u"E_VISA_FILE_IO: An error occurred while performing I/O on the specified file."},
    {E_VISA_NSUP_LINE,
     u"E_VISA_NSUP_LINE: One of the specified lines (trigSrc or trigDest) is not supported by this "
     u"VISA implementation, or the combination of lines is not a valid mapping."},
    {E_VISA_NSUP_MECH,
     u"E_VISA_NSUP_MECH: The specified mechanism is not supported for the given event type."},
    {E_VISA_INTF_NUM_NCONFIG,
     u"E_VISA_INTF_NUM_NCONFIG: The interface type is valid but the specified interface number is "
     u"not configured."},
    {E_VISA_CONN_LOST,
     u"E_VISA_CONN_LOST: The I/O connection for the given session has been lost."},
};

static_assert(std::size(kErrorTexts) == 78);

// The text of a VISA COM code; empty when the code has none.
constexpr std::u16string_view ErrorText(HRESULT code) {
  for (const auto& entry : kErrorTexts)
    if (entry.code == code) return entry.text;
  return {};
}

}  // namespace vek::visa
