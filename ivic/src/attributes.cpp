// Typed attribute access: a fixed table binds each identifier to one driver
// property or a constant; each typed function serves only its own rows.
#include <algorithm>
#include <iterator>

#include "frame.h"
#include "text.h"

using vek::com::Bstr;
using vek::com::ComPtr;

namespace quvek {
namespace {

// ---- channel rows ----------------------------------------------------------

// Enumerations cross as their numbers.
template <class Enum, HRESULT (IQuelmorVekInput::*Get)(Enum*)>
void GetAs(IQuelmorVekInput* channel, ViInt32* value) {
  // The driver writes into a local of the property's own enumeration type, so *value is assigned
  // after a successful call and keeps its old content if ThrowIfFailed throws.
  Enum raw{};
  ThrowIfFailed<ComError>((channel->*Get)(&raw));
  *value = static_cast<ViInt32>(raw);
}
template <class Enum, HRESULT (IQuelmorVekInput::*Put)(Enum)>
void PutAs(IQuelmorVekInput* channel, ViInt32 value) {
  ThrowIfFailed<ComError>((channel->*Put)(static_cast<Enum>(value)));
}

// Each property may have its own enumeration type, so raw member pointers could not share one
// field type. The GetAs and PutAs instances give all rows the same two signatures.
struct Int32Row {
  ViAttr id;
  void (*get)(IQuelmorVekInput*, ViInt32*);
  void (*put)(IQuelmorVekInput*, ViInt32);
};

// Enum must be exactly the type both accessors use, LONG for plain numbers; otherwise the member
// pointer does not match the template parameter and the row fails to compile. The CutoffTimer row,
// for example, becomes GetAs over LONG and get_CutoffTimer, paired with PutAs over LONG and
// put_CutoffTimer.
#define QUVEK_INT_ROW(id, Enum, Prop) \
  {id, &GetAs<Enum, &IQuelmorVekInput::get_##Prop>, &PutAs<Enum, &IQuelmorVekInput::put_##Prop>}
// A row here makes an identifier both readable and writable, since the ViInt32 getter and setter
// share this table; read-only integers must stay outside it.
const Int32Row kInt32Rows[] = {
    QUVEK_INT_ROW(QUVEK_ATTR_FUNCTION, QuelmorVekFunctionEnum, Function),
    QUVEK_INT_ROW(QUVEK_ATTR_CURRENT_RANGE, QuelmorVekRangeTypeEnum, CurrentRange),
    QUVEK_INT_ROW(QUVEK_ATTR_VOLTAGE_RANGE, QuelmorVekRangeTypeEnum, VoltageRange),
    QUVEK_INT_ROW(QUVEK_ATTR_OCP_BEHAVIOR, QuelmorVekProtectionBehaviorEnum, OCPBehavior),
    QUVEK_INT_ROW(QUVEK_ATTR_OPP_BEHAVIOR, QuelmorVekProtectionBehaviorEnum, OPPBehavior),
    QUVEK_INT_ROW(QUVEK_ATTR_CUTOFF_TIMER, LONG, CutoffTimer),
    QUVEK_INT_ROW(QUVEK_ATTR_RESPONSE, LONG, Response),
};
#undef QUVEK_INT_ROW

// These properties are all double, so a row can hold the member pointers themselves and needs no
// adapter such as GetAs; the callers apply ThrowIfFailed.
struct Real64Row {
  ViAttr id;
  HRESULT (IQuelmorVekInput::*get)(double*);
  HRESULT (IQuelmorVekInput::*put)(double);
};

#define QUVEK_REAL_ROW(id, Prop) {id, &IQuelmorVekInput::get_##Prop, &IQuelmorVekInput::put_##Prop}
const Real64Row kReal64Rows[] = {
    QUVEK_REAL_ROW(QUVEK_ATTR_CURRENT_LIMIT, CurrentLimit),
    QUVEK_REAL_ROW(QUVEK_ATTR_OCP, OCP),
    QUVEK_REAL_ROW(QUVEK_ATTR_POWER_LIMIT, PowerLimit),
    QUVEK_REAL_ROW(QUVEK_ATTR_OPP, OPP),
    QUVEK_REAL_ROW(QUVEK_ATTR_VOLTAGE_LEVEL, VoltageLevel),
    QUVEK_REAL_ROW(QUVEK_ATTR_UVP, UVP),
    QUVEK_REAL_ROW(QUVEK_ATTR_CONDUCTANCE, Conductance),
    QUVEK_REAL_ROW(QUVEK_ATTR_TRIGGERED_CURRENT_LIMIT, TriggeredCurrentLimit),
    QUVEK_REAL_ROW(QUVEK_ATTR_TRIGGERED_CONDUCTANCE, TriggeredConductance),
    QUVEK_REAL_ROW(QUVEK_ATTR_SOFT_START_TIME, SoftStartTime),
    QUVEK_REAL_ROW(QUVEK_ATTR_TRTF, TrTf),
    QUVEK_REAL_ROW(QUVEK_ATTR_SLEW_RATE, SlewRate),
};
#undef QUVEK_REAL_ROW

template <HRESULT (IQuelmorVekInput::*Get)(VARIANT_BOOL*)>
void GetFlag(IQuelmorVekInput* channel, VARIANT_BOOL* value) {
  ThrowIfFailed<ComError>((channel->*Get)(value));
}
template <HRESULT (IQuelmorVekInput::*Put)(VARIANT_BOOL)>
void PutFlag(IQuelmorVekInput* channel, VARIANT_BOOL value) {
  ThrowIfFailed<ComError>((channel->*Put)(value));
}
void GetPulseEnabled(IQuelmorVekInput* channel, VARIANT_BOOL* value) {
  // The flag lives on the channel's pulse object, one step beyond what GetFlag can reach. The
  // pointer Fetch returns is a temporary that holds that object until the end of this statement,
  // after get_Enabled has returned.
  ThrowIfFailed<ComError>(Fetch(channel, &IQuelmorVekInput::get_Pulse)->get_Enabled(value));
}
void PutPulseEnabled(IQuelmorVekInput* channel, VARIANT_BOOL value) {
  // A null pulse object makes Fetch throw E_POINTER before the put is tried.
  ThrowIfFailed<ComError>(Fetch(channel, &IQuelmorVekInput::get_Pulse)->put_Enabled(value));
}

// Plain function pointers, not member pointers, let the pulse row sit beside rows whose property
// is on the channel itself.
struct BooleanRow {
  ViAttr id;
  void (*get)(IQuelmorVekInput*, VARIANT_BOOL*);
  void (*put)(IQuelmorVekInput*, VARIANT_BOOL);
};

#define QUVEK_BOOL_ROW(id, Prop) \
  {id, &GetFlag<&IQuelmorVekInput::get_##Prop>, &PutFlag<&IQuelmorVekInput::put_##Prop>}
const BooleanRow kBooleanRows[] = {
    QUVEK_BOOL_ROW(QUVEK_ATTR_SYNCHRONIZED, Synchronized),
    QUVEK_BOOL_ROW(QUVEK_ATTR_UVP_ENABLED, UVPEnabled),
    QUVEK_BOOL_ROW(QUVEK_ATTR_INPUT_ENABLED, Enabled),
    QUVEK_BOOL_ROW(QUVEK_ATTR_SHORT_ENABLED, Short),
    QUVEK_BOOL_ROW(QUVEK_ATTR_TRIGGERED_INPUT_ENABLED, TriggeredEnabled),
    QUVEK_BOOL_ROW(QUVEK_ATTR_COUNT_TIME_ENABLED, CountTime),
    {QUVEK_ATTR_PULSE_ENABLED, &GetPulseEnabled, &PutPulseEnabled},
};
#undef QUVEK_BOOL_ROW

// ---- inherent rows ---------------------------------------------------------

struct InherentInt32Row {
  ViAttr id;
  ViInt32 value;
};
// Constants: the driver presents one channel whatever the instrument has.
constexpr InherentInt32Row kInherentInt32Rows[] = {
    {IVI_ATTR_CHANNEL_COUNT, 1},
    {IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, 0},
    {IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, 0},
};

// These settings belong to the driver's operation interface, not to a channel, so the boolean
// functions reach them through OnOperation and do not look at channelName.
struct InherentBooleanRow {
  ViAttr id;
  HRESULT (IIviDriverOperation::*get)(VARIANT_BOOL*);
  HRESULT (IIviDriverOperation::*put)(VARIANT_BOOL);
};
const InherentBooleanRow kInherentBooleanRows[] = {
    {IVI_ATTR_RANGE_CHECK, &IIviDriverOperation::get_RangeCheck, &IIviDriverOperation::put_RangeCheck},
    {IVI_ATTR_QUERY_INSTRUMENT_STATUS, &IIviDriverOperation::get_QueryInstrumentStatus,
     &IIviDriverOperation::put_QueryInstrumentStatus},
    {IVI_ATTR_CACHE, &IIviDriverOperation::get_Cache, &IIviDriverOperation::put_Cache},
    {IVI_ATTR_SIMULATE, &IIviDriverOperation::get_Simulate, &IIviDriverOperation::put_Simulate},
    {IVI_ATTR_RECORD_COERCIONS, &IIviDriverOperation::get_RecordCoercions,
     &IIviDriverOperation::put_RecordCoercions},
    {IVI_ATTR_INTERCHANGE_CHECK, &IIviDriverOperation::get_InterchangeCheck,
     &IIviDriverOperation::put_InterchangeCheck},
};

struct OperationStringRow {
  ViAttr id;
  HRESULT (IIviDriverOperation::*get)(BSTR*);
};
const OperationStringRow kOperationStringRows[] = {
    {IVI_ATTR_DRIVER_SETUP, &IIviDriverOperation::get_DriverSetup},
    {IVI_ATTR_IO_RESOURCE_DESCRIPTOR, &IIviDriverOperation::get_IoResourceDescriptor},
    {IVI_ATTR_LOGICAL_NAME, &IIviDriverOperation::get_LogicalName},
};

// Kept apart from OperationStringRow because the getters are members of another interface, which
// needs its own CallDriver instance.
struct IdentityStringRow {
  ViAttr id;
  HRESULT (IIviDriverIdentity::*get)(BSTR*);
};
const IdentityStringRow kIdentityStringRows[] = {
    {IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS, &IIviDriverIdentity::get_SupportedInstrumentModels},
    {IVI_ATTR_GROUP_CAPABILITIES, &IIviDriverIdentity::get_GroupCapabilities},
    {IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, &IIviDriverIdentity::get_InstrumentFirmwareRevision},
    {IVI_ATTR_INSTRUMENT_MANUFACTURER, &IIviDriverIdentity::get_InstrumentManufacturer},
    {IVI_ATTR_INSTRUMENT_MODEL, &IIviDriverIdentity::get_InstrumentModel},
    {IVI_ATTR_SPECIFIC_DRIVER_VENDOR, &IIviDriverIdentity::get_Vendor},
    {IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, &IIviDriverIdentity::get_Description},
    {IVI_ATTR_SPECIFIC_DRIVER_REVISION, &IIviDriverIdentity::get_Revision},
};

constexpr const char* kDriverPrefix = "quvek";

// Linear search in which the first match wins, so a duplicate identifier later in the same table
// is not reached. N is deduced from the array, so a new row needs no count updated. The result
// points into the table; null means the identifier is not in it.
template <class Row, std::size_t N>
const Row* FindRow(const Row (&rows)[N], ViAttr id) {
  const Row* it = std::find_if(std::begin(rows), std::end(rows), [id](const Row& row) { return row.id == id; });
  return it == std::end(rows) ? nullptr : it;
}

// The root is looked up for every identifier, so a closed handle fails the
// same way whatever the identifier.
template <class Body>
ViStatus OnRoot(ViSession vi, Body&& body) {
  // CallDriver discards what its body returns, so the body's own status is carried out through
  // this local.
  ViStatus refused = VI_SUCCESS;
  const ViStatus status = CallDriver<IQuelmorVek>(vi, [&](IQuelmorVek* root) { refused = body(root); });
  // A failure from CallDriver wins; otherwise the body's verdict stands. For an unknown identifier
  // CallDriver gives VI_SUCCESS, refused holds IVI_ERROR_INVALID_ATTRIBUTE, and that is returned
  // without passing through RecordComError.
  return status < 0 ? status : refused;
}

template <class Body>
ViStatus OnOperation(ViSession vi, Body&& body) {
  return CallDriver<IIviDriverOperation>(vi, std::forward<Body>(body));
}

}  // namespace
}  // namespace quvek

using namespace quvek;

ViStatus quvek_GetAttributeViInt32(ViSession vi, ViChar channelName[], ViAttr attributeID, ViInt32* attributeValue) {
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  // Tested after the handle, so a bad handle together with a null pointer gives
  // VI_ERROR_INV_OBJECT.
  if (!attributeValue) return VI_ERROR_USER_BUF;
  return OnRoot(vi, [&](IQuelmorVek* root) -> ViStatus {
    // The model type is a property of the root, so it does not fit kInt32Rows, whose accessors
    // take a channel. It also stays read-only, as the setter searches that table alone.
    if (attributeID == QUVEK_ATTR_MODEL_TYPE) {
      QuelmorVekModelTypeEnum model{};
      ThrowIfFailed<ComError>(root->get_ModelType(&model));
      *attributeValue = static_cast<ViInt32>(model);
      return VI_SUCCESS;
    }
    if (const Int32Row* row = FindRow(kInt32Rows, attributeID)) {
      // The channel is resolved after the row is found, so an unknown identifier is refused before
      // a bad channel name can matter. The temporary ComPtr keeps the channel alive until row->get
      // returns.
      row->get(Channel(root, channelName).Get(), attributeValue);
      return VI_SUCCESS;
    }
    if (const InherentInt32Row* row = FindRow(kInherentInt32Rows, attributeID)) {
      *attributeValue = row->value;
      return VI_SUCCESS;
    }
    return IVI_ERROR_INVALID_ATTRIBUTE;
  });
}

ViStatus quvek_SetAttributeViInt32(ViSession vi, ViChar channelName[], ViAttr attributeID, ViInt32 attributeValue) {
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  return OnRoot(vi, [&](IQuelmorVek* root) -> ViStatus {
    const Int32Row* row = FindRow(kInt32Rows, attributeID);
    if (!row) return IVI_ERROR_INVALID_ATTRIBUTE;  // read-only, other types and unknown alike
    row->put(Channel(root, channelName).Get(), attributeValue);
    return VI_SUCCESS;
  });
}

ViStatus quvek_GetAttributeViReal64(ViSession vi, ViChar channelName[], ViAttr attributeID,
                                    ViReal64* attributeValue) {
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  if (!attributeValue) return VI_ERROR_USER_BUF;
  return OnRoot(vi, [&](IQuelmorVek* root) -> ViStatus {
    const Real64Row* row = FindRow(kReal64Rows, attributeID);
    if (!row) return IVI_ERROR_INVALID_ATTRIBUTE;
    // The local keeps *attributeValue unchanged when the driver call throws.
    double value = 0.0;
    ThrowIfFailed<ComError>((Channel(root, channelName).Get()->*row->get)(&value));
    *attributeValue = value;
    return VI_SUCCESS;
  });
}

ViStatus quvek_SetAttributeViReal64(ViSession vi, ViChar channelName[], ViAttr attributeID, ViReal64 attributeValue) {
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  return OnRoot(vi, [&](IQuelmorVek* root) -> ViStatus {
    const Real64Row* row = FindRow(kReal64Rows, attributeID);
    if (!row) return IVI_ERROR_INVALID_ATTRIBUTE;
    ThrowIfFailed<ComError>((Channel(root, channelName).Get()->*row->put)(attributeValue));
    return VI_SUCCESS;
  });
}

ViStatus quvek_GetAttributeViBoolean(ViSession vi, ViChar channelName[], ViAttr attributeID,
                                     ViBoolean* attributeValue) {
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  if (!attributeValue) return VI_ERROR_USER_BUF;
  // Looked up before the root call because it is needed twice: inside the lambda it marks the
  // identifier as known, and afterwards it selects the second call.
  const InherentBooleanRow* inherent = FindRow(kInherentBooleanRows, attributeID);
  const ViStatus status = OnRoot(vi, [&](IQuelmorVek* root) -> ViStatus {
    const BooleanRow* row = FindRow(kBooleanRows, attributeID);
    // An inherent identifier counts as success here although nothing has been read yet; its value
    // comes from OnOperation below. IVI_ATTR_CACHE, for example, is in no channel row, so this
    // gives VI_SUCCESS and the second call then uses get_Cache.
    if (!row) return inherent ? VI_SUCCESS : IVI_ERROR_INVALID_ATTRIBUTE;
    // VARIANT_TRUE is -1 and VI_TRUE is 1, so the value is converted by a zero test instead of
    // being copied.
    VARIANT_BOOL value = VARIANT_FALSE;
    row->get(Channel(root, channelName).Get(), &value);
    *attributeValue = value ? VI_TRUE : VI_FALSE;
    return VI_SUCCESS;
  });
  // Without an inherent row the work is finished, either by the channel row or by a refusal. The
  // operation interface is queried just for inherent identifiers.
  if (status < 0 || !inherent) return status;
  return OnOperation(vi, [&](IIviDriverOperation* operation) {
    VARIANT_BOOL value = VARIANT_FALSE;
    ThrowIfFailed<ComError>((operation->*inherent->get)(&value));
    *attributeValue = value ? VI_TRUE : VI_FALSE;
  });
}

ViStatus quvek_SetAttributeViBoolean(ViSession vi, ViChar channelName[], ViAttr attributeID,
                                     ViBoolean attributeValue) {
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  const InherentBooleanRow* inherent = FindRow(kInherentBooleanRows, attributeID);
  const ViStatus status = OnRoot(vi, [&](IQuelmorVek* root) -> ViStatus {
    const BooleanRow* row = FindRow(kBooleanRows, attributeID);
    // The same two stages as in the getter: an inherent identifier passes through here with
    // nothing written yet.
    if (!row) return inherent ? VI_SUCCESS : IVI_ERROR_INVALID_ATTRIBUTE;
    row->put(Channel(root, channelName).Get(), static_cast<VARIANT_BOOL>(attributeValue));
    return VI_SUCCESS;
  });
  if (status < 0 || !inherent) return status;
  return OnOperation(vi, [&](IIviDriverOperation* operation) {
    ThrowIfFailed<ComError>((operation->*inherent->put)(static_cast<VARIANT_BOOL>(attributeValue)));
  });
}

ViStatus quvek_GetAttributeViString(ViSession vi, ViChar channelName[], ViAttr attributeID, ViInt32 bufferSize,
                                    ViChar attributeValue[]) {
  (void)channelName;  // no string attribute is per channel
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  if (!attributeValue) return VI_ERROR_USER_BUF;
  // The prefix is a constant of this library, so it is copied without a driver call.
  if (attributeID == IVI_ATTR_SPECIFIC_DRIVER_PREFIX) {
    CopyToCallerBuffer(attributeValue, kDriverPrefix, bufferSize);
    return VI_SUCCESS;
  }
  if (const OperationStringRow* row = FindRow(kOperationStringRows, attributeID)) {
    return OnOperation(vi, [&](IIviDriverOperation* operation) {
      Bstr text;
      ThrowIfFailed<ComError>((operation->*row->get)(text.GetAddressOf()));
      // The buffer is written after the driver call has succeeded, so a ComError leaves the
      // caller's text as it was.
      CopyToCallerBuffer(attributeValue, text.Utf8(), bufferSize);
    });
  }
  if (const IdentityStringRow* row = FindRow(kIdentityStringRows, attributeID)) {
    return CallDriver<IIviDriverIdentity>(vi, [&](IIviDriverIdentity* identity) {
      Bstr text;
      ThrowIfFailed<ComError>((identity->*row->get)(text.GetAddressOf()));
      CopyToCallerBuffer(attributeValue, text.Utf8(), bufferSize);
    });
  }
  return IVI_ERROR_INVALID_ATTRIBUTE;
}

// No attribute is served as a session, but the handle and the pointer are still tested first, so
// those errors take precedence over the invalid attribute.
ViStatus quvek_GetAttributeViSession(ViSession vi, ViChar[], ViAttr, ViSession* attributeValue) {
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  if (!attributeValue) return VI_ERROR_USER_BUF;
  return IVI_ERROR_INVALID_ATTRIBUTE;
}

namespace {
// No attribute of the session or string type can be written.
ViStatus RefuseSet(ViSession vi) { return BadHandle(vi) ? VI_ERROR_INV_OBJECT : IVI_ERROR_INVALID_ATTRIBUTE; }
}  // namespace

ViStatus quvek_SetAttributeViSession(ViSession vi, ViChar[], ViAttr, ViSession) { return RefuseSet(vi); }

ViStatus quvek_SetAttributeViString(ViSession vi, ViChar[], ViAttr, ViChar[]) { return RefuseSet(vi); }
