// IIviComponentIdentity and IIviDriverIdentity of the root.
#include <cstdio>

#include "com/bstr.h"
#include "objects/driver_root.h"

namespace {

// Answers the identity properties from two sources: constants for the driver itself, and the model
// name and firmware number that Initialize stored for the instrument. Text goes out through Give,
// which checks the pointer and allocates the string. While simulating, the three instrument
// properties succeed with a fixed sentence instead of a value.
constexpr std::u16string_view kDescription =
    u"IVI-COM custom specific instrument driver for Quelmor VEK6T/VEK-Y Electronic Load";
constexpr std::u16string_view kRevision = u"2.0.0";
constexpr std::u16string_view kVendor = u"QUELMOR";
constexpr std::u16string_view kManufacturer = u"QUELMOR";
constexpr std::u16string_view kSupportedModels =
    u"VEK126T,VEK256T,VEK756T,VEK126TA,VEK506TA,VEK126TL,VEK256TL,VEK118T,VEK228T,VEK448T,VEK748T,"
    u"VEK118TK,VEK228TK,VEK448TK,VEK748TK,VEK-20Q,VEK-40Q";
constexpr std::u16string_view kNotWhileSimulating = u"Not available while simulating";
constexpr LONG kIviMajorVersion = 1;
constexpr LONG kIviMinorVersion = 0;

// Each successful call allocates a new BSTR, which by COM rules the caller frees. A null result
// from the allocation becomes E_OUTOFMEMORY.
HRESULT Give(std::u16string_view text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = vek::com::AllocBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CQuelmorVek::get_Description(BSTR* pVal) { return Give(kDescription, pVal); }
HRESULT CQuelmorVek::get_Revision(BSTR* pVal) { return Give(kRevision, pVal); }
HRESULT CQuelmorVek::get_Vendor(BSTR* pVal) { return Give(kVendor, pVal); }
HRESULT CQuelmorVek::get_Identifier(BSTR* pVal) { return Give(kComponentName, pVal); }
HRESULT CQuelmorVek::get_SupportedInstrumentModels(BSTR* pVal) { return Give(kSupportedModels, pVal); }
HRESULT CQuelmorVek::get_GroupCapabilities(BSTR* pVal) { return Give(u"", pVal); }

HRESULT CQuelmorVek::get_InstrumentManufacturer(BSTR* pVal) {
  return Give(Simulating() ? kNotWhileSimulating : kManufacturer, pVal);
}

// Simulate also stores a model name, so the simulation test is what keeps that name from being
// reported as a real instrument's.
HRESULT CQuelmorVek::get_InstrumentModel(BSTR* pVal) {
  return Give(Simulating() ? kNotWhileSimulating : std::u16string_view(m_modelName), pVal);
}

HRESULT CQuelmorVek::get_InstrumentFirmwareRevision(BSTR* pVal) {
  if (Simulating()) return Give(kNotWhileSimulating, pVal);
  // The longest text, "65535.65535", needs 12 bytes with its terminator.
  char text[16];
  // The major number is in the upper 16 bits and the minor is padded to two digits, so 0x10009
  // gives "1.09".
  std::snprintf(text, sizeof text, "%u.%02u", static_cast<unsigned>(m_firmware >> 16),
                static_cast<unsigned>(m_firmware & 0xFFFF));
  return Give(vek::com::Utf8ToUtf16(text), pVal);
}

HRESULT CQuelmorVek::get_SpecificationMajorVersion(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kIviMajorVersion;
  return S_OK;
}

HRESULT CQuelmorVek::get_SpecificationMinorVersion(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kIviMinorVersion;
  return S_OK;
}
