/*
 * Opens a driver session on one instrument, reads its identity, model type and setting limits into
 * an INSTRUMENTCHECK, and closes the session again. Run holds the COM usage and turns a thrown
 * CDriverFailure or bad_alloc into a result that carries just an error text, while Perform does
 * the work and throws at the first required call that fails. The serial number and the power
 * limits are optional: without them the fields keep placeholders and the check still succeeds.
 * StoreIdentity copies an identity into the application options.
 */
#include "trellan/InstrumentCheck.h"

#include <new>

#include "com/errorinfo.h"
#include "com/throw_if_failed.h"
#include "trellan/IdentityReply.h"
#include "trellan/ModelTraits.h"
#include "visa/visacom.h"

namespace vek::trellan {
namespace {

using vek::com::Bstr;
using vek::com::ComPtr;

constexpr LONG kSerialLockTimeout = 2000;  // ms
constexpr LONG kMaxIdentityReply = 256;    // characters

using vek::com::ThrowIfFailed;

// The serial number over the driver's VISA session, under an exclusive lock;
// any failure of the exchange leaves it unknown (nullopt) and its error
// information cleared.
std::optional<std::u16string> QuerySerialNumber(IUnknown* visa) {
  ComPtr<IMessage> message;
  if (!visa || FAILED(visa->QueryInterface(IID_PPV_ARGS(message.GetAddressOf()))) || !message) return std::nullopt;
  Bstr key;
  // The exclusive lock keeps other sessions from getting between the query and its reply; waiting
  // longer than 2000 ms for it counts as a failure.
  if (FAILED(message->LockRsrc(EXCLUSIVE_LOCK, kSerialLockTimeout, nullptr, key.GetAddressOf()))) {
    SetErrorInfo(0, nullptr);
    return std::nullopt;
  }
  LONG written = 0;
  Bstr reply;
  const bool exchanged = SUCCEEDED(message->WriteString(Bstr(u"*IDN?"), &written)) &&
                         SUCCEEDED(message->ReadString(kMaxIdentityReply, reply.GetAddressOf()));
  // Unlocks after a failed exchange too, so the resource doesn't stay locked; the outcome is
  // already kept in exchanged.
  message->UnlockRsrc();
  SetErrorInfo(0, nullptr);
  if (!exchanged) return std::nullopt;
  const std::optional<IDENTITYFIELDS> fields = SplitIdentityReply(reply.View());
  if (!fields) return std::nullopt;
  return fields->Serial;
}

std::u16string ReadText(HRESULT (IIviDriverIdentity::*get)(BSTR*), IIviDriverIdentity* identity) {
  Bstr text;
  ThrowIfFailed<CDriverFailure>((identity->*get)(text.GetAddressOf()));
  return text.Str();
}

void Perform(const DriverFactory& factory, std::u16string_view resource, INSTRUMENTCHECK& out) {
  ComPtr<IQuelmorVek> root;
  ThrowIfFailed<CDriverFailure>(factory(&root));
  if (!root) throw CDriverFailure(E_POINTER, vek::com::TakeErrorInfo());
  ThrowIfFailed<CDriverFailure>(InitializeDriver(root.Get(), resource.substr(0, kMaxResourceName)));

  ComPtr<IIviDriverIdentity> identity;
  ThrowIfFailed<CDriverFailure>(root->get_Identity(identity.GetAddressOf()));
  out.Identity.Vendor = ReadText(&IIviDriverIdentity::get_InstrumentManufacturer, identity.Get());
  out.Identity.Model = ReadText(&IIviDriverIdentity::get_InstrumentModel, identity.Get());
  // "0" remains for models whose traits skip the serial number, and when the query yields nothing.
  out.Identity.SN.assign(1, u'0');  // unknown until read
  out.Identity.Version = ReadText(&IIviDriverIdentity::get_InstrumentFirmwareRevision, identity.Get());

  QuelmorVekModelTypeEnum modelType = QuelmorVekModelTypeUnknown;
  ThrowIfFailed<CDriverFailure>(root->get_ModelType(&modelType));
  if (ModelTraitsOf(modelType).ReadsSerialNumber) {
    ComPtr<IUnknown> visa;
    ThrowIfFailed<CDriverFailure>(root->get_VisaSession(visa.GetAddressOf()));
    if (std::optional<std::u16string> serial = QuerySerialNumber(visa.Get())) out.Identity.SN = std::move(*serial);
  }

  ComPtr<IQuelmorVekInputs> inputs;
  ThrowIfFailed<CDriverFailure>(root->get_Inputs(inputs.GetAddressOf()));
  ComPtr<IQuelmorVekInput> input;
  ThrowIfFailed<CDriverFailure>(inputs->get_Item(Bstr(u""), input.GetAddressOf()));  // the first channel
  INSTRLIMITS& limits = out.Limits;
  ThrowIfFailed<CDriverFailure>(input->QueryCurrentLimitMinMax(&limits.MinCurr, &limits.MaxCurr));
  ThrowIfFailed<CDriverFailure>(input->QueryVoltageLevelMinMax(&limits.MinVolt, &limits.MaxVolt));
  ThrowIfFailed<CDriverFailure>(input->QueryConductanceMinMax(&limits.MinCond, &limits.MaxCond));
  // Not every model limits the power (the frame has no power setting).
  if (FAILED(input->QueryPowerLimitMinMax(&limits.MinPow, &limits.MaxPow))) {
    // Both are set, whatever the failed call left in them, so a missing power limit reads as 0 to
    // 0.
    limits.MinPow = limits.MaxPow = 0.0;
    SetErrorInfo(0, nullptr);
  }
  // Taken from the model table, not from the driver: a type without a row there gets 2.5e-05 to
  // 0.1.
  const TIMESLICELIMITS slice = ModelTraitsOf(modelType).TimeSlice;
  limits.MinTimeSlice = slice.Min;
  limits.MaxTimeSlice = slice.Max;
  limits.ModelType = static_cast<DWORD>(modelType);

  input = nullptr;
  inputs = nullptr;
  root->Close();
  SetErrorInfo(0, nullptr);
}

}  // namespace

INSTRUMENTCHECK CInstrumentCheck::Run(std::u16string_view resource) const {
  // Declared first so that it is destroyed last, after Perform has released its interfaces.
  CComUsage com;
  INSTRUMENTCHECK result;
  try {
    Perform(m_Factory, resource, result);
    result.Succeeded = true;
  } catch (const CDriverFailure& failure) {
    // Perform may have filled some fields before it threw; starting afresh keeps a half-read
    // identity out of a failed check.
    result = INSTRUMENTCHECK{};
    result.Error = failure.text;
  } catch (const std::bad_alloc&) {
    result = INSTRUMENTCHECK{};
    result.Error = TakeErrorText(E_OUTOFMEMORY);
  }
  return result;
}

void StoreIdentity(const INSTRUMENTIDENTITY& identity, CAppOptions& options) {
  options.Vendor = identity.Vendor;
  options.Model = identity.Model;
  options.SN = identity.SN;
  options.Version = identity.Version;
}

}  // namespace vek::trellan
