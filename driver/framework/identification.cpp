/*
 * Finds out which instrument answers on an open session and which command dialect it speaks.
 * IdentifyInstrument orders two attempts by the dialect remembered in the registry and runs each
 * through CInstrumentIo::Identify, which sends the query and hands the reply to that dialect's
 * parser. A reply that was parsed or rejected settles the dialect and ends the search; any other
 * failure leads to the next attempt. Along the way Identify gives the session a query and its
 * expected answer for getting back in step.
 */
#include "framework/identification.h"

#include <chrono>
#include <new>
#include <thread>

#include "framework/registry_key.h"
#include "text/reply_scanner.h"
#include "framework/text.h"

namespace {

constexpr std::u16string_view kScpi = u"SCPI";
constexpr std::u16string_view kLegacy = u"LEGACY";

// One identification attempt per dialect.
struct ATTEMPT {
  std::u16string_view Dialect;
  LONG BaudRate;
  std::string_view Query;
};
constexpr ATTEMPT kScpiAttempt{kScpi, 19200, "*IDN?"};
constexpr ATTEMPT kLegacyAttempt{kLegacy, 9600, "CLR;HEAD 0;IDN?"};

// The query that gets a session back in step once the dialect is known: the
// identification alone, which changes nothing on the instrument and whose
// reply no other query gives (unlike "*OPC?", whose "1" any late boolean
// reply would pass for).
constexpr std::string_view kScpiSyncQuery = "*IDN?";
constexpr std::string_view kLegacySyncQuery = "IDN?";

// Model markers of the SCPI series, tested in this order (case-sensitive).
struct MODEL_MARKER {
  std::string_view Marker;
  LONG TypeCode;
  std::string_view NumberPrefix;  // what comes before the model number
};
// The first marker found wins, so the longer ones must stay ahead of "6T": a name with "6TA" in it
// also contains "6T".
constexpr MODEL_MARKER kScpiMarkers[] = {
    {"6TA", kModelType6TA, "VEK"}, {"6TL", kModelType6TL, "VEK"}, {"6TK", kModelType6TK, "VEK"},
    {"6T", kModelType6T, "VEK"},   {"0Q", kModelType0Y, "VEK-"},
};
// "8TK" must come before "8T", which would match the same names.
constexpr MODEL_MARKER kLegacyMarkers[] = {
    {"8TK", kModelType8TK, "VEK"},
    {"8T", kModelType8T, "VEK"},
};

constexpr LONG kIdentifyTimeout = 1000;
constexpr std::chrono::milliseconds kSerialSettle{500};
constexpr std::size_t kMaxModelName = 31;
constexpr std::size_t kMaxField = 31;
constexpr SHORT kSerialInterface = 4;

// Major goes in the high 16 bits, minor in the low: 2 and 15 give 0x0002000F. The casts to USHORT
// keep a negative minor from spreading its sign bits over the major half.
ULONG FirmwareVersion(SHORT major, SHORT minor) {
  return (static_cast<ULONG>(static_cast<USHORT>(major)) << 16) | static_cast<USHORT>(minor);
}

// "<prefix><number>" at the start of the model text; 0 when it is not there.
bool ReadModelNumber(std::string_view model, std::string_view prefix, LONG& number) {
  vek::text::CReplyScanner s(model);
  if (!s.Literal(prefix)) return false;
  // The number follows the letters directly.
  if (s.AtEnd() || s.Rest().front() < '0' || s.Rest().front() > '9') return false;
  return s.Unsigned(number);
}

std::string Cut(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

// The outputs are filled even when no marker matches: the caller then gets the unknown type,
// number 0 and the name beside E_IVI_ID_QUERY_FAILED. Only a reply with fewer than four fields
// leaves them untouched.
HRESULT ParseScpiIdentity(std::string_view reply, MODEL_INFO& model, ULONG& firmware, std::u16string& modelName) {
  // "%[^,],%[^,],%[^,],%[^\r\n]": maker, model, serial number, firmware.
  vek::text::CReplyScanner s(reply);
  std::string maker, name, serial, version;
  if (!s.Until(",", maker) || !s.Literal(',') || !s.Until(",", name) || !s.Literal(',') ||
      !s.Until(",", serial) || !s.Literal(',') || !s.Until("\r\n", version))
    return E_IVI_ID_QUERY_FAILED;
  // Cut before the marker search, so a marker beyond the first 31 characters is not found.
  name = Cut(std::move(name), kMaxModelName);
  version = Cut(std::move(version), kMaxField);

  LONG type = kModelTypeUnknown, number = 0;
  for (const auto& m : kScpiMarkers) {
    if (name.find(m.Marker) == std::string::npos) continue;
    type = m.TypeCode;
    // The marker may overlap the digits: "VEK36TA" matches "6TA" and gives number 36. A name
    // without the expected prefix keeps its type and gets number 0.
    if (!ReadModelNumber(name, m.NumberPrefix, number)) number = 0;
    break;
  }
  SHORT major = 0, minor = 0;
  vek::text::CReplyScanner v(version);
  // An unreadable version is no failure: "2" counts as 2.0, and text without a leading number as
  // 0.0.
  if (v.Short(major) && v.Literal('.')) v.Short(minor);

  SetModelType(model, type, number);
  firmware = FirmwareVersion(major, minor);
  modelName = quvek::text::Widen(name);
  return type == kModelTypeUnknown ? E_IVI_ID_QUERY_FAILED : S_OK;
}

// "V<major>.<minor>" behind `prefix` at the start of the text.
int ReadVersion(std::string_view text, std::string_view prefix, SHORT& major, SHORT& minor) {
  // Returns how many of the two numbers were read, so the caller can tell a full version (2) from
  // a partial one (1) or none (0).
  vek::text::CReplyScanner s(text);
  if (!s.Literal(prefix) || !s.Short(major)) return 0;
  if (!s.Literal('.') || !s.Short(minor)) return 1;
  return 2;
}

HRESULT ParseLegacyIdentity(std::string_view reply, MODEL_INFO& model, ULONG& firmware, std::u16string& modelName) {
  vek::text::CReplyScanner s(reply);
  std::string word;
  if (!s.Word(word)) return E_IVI_ID_QUERY_FAILED;
  LONG number = 0;
  // Stricter than the SCPI parser: a missing model number or marker fails here, before any output
  // is written.
  if (!ReadModelNumber(word, "VEK", number)) return E_IVI_ID_QUERY_FAILED;
  LONG type = kModelTypeUnknown;
  for (const auto& m : kLegacyMarkers) {
    if (word.find(m.Marker) != std::string::npos) {
      type = m.TypeCode;
      break;
    }
  }
  if (type == kModelTypeUnknown) return E_IVI_ID_QUERY_FAILED;

  SHORT major = 0, minor = 0;
  const std::string_view rest = s.Rest();
  const std::size_t v = rest.find('V');
  if (v != std::string_view::npos) {
    // Starting at the first 'V' after the model word, "VER1.20" is read by the first call and
    // "V1.20" by the second. The reset drops a major number that the first call may have left
    // behind without its minor.
    if (ReadVersion(rest.substr(v), "VER", major, minor) < 2) {
      major = minor = 0;
      ReadVersion(rest.substr(v), "V", major, minor);
    }
  }
  SetModelType(model, type, number);
  firmware = FirmwareVersion(major, minor);
  modelName = quvek::text::Widen(Cut(word, kMaxModelName));
  return S_OK;
}

}  // namespace

HRESULT CInstrumentIo::Identify(LONG baudRate, std::string_view query, MODEL_INFO& model, ULONG& firmware,
                                std::u16string& modelName, std::u16string_view dialect, bool retry) noexcept {
  // The function is noexcept, so an escaping exception would end the process. Each one becomes a
  // code instead, which IdentifyInstrument uses to decide on a second attempt.
  try {
    if (m_interfaceType == kSerialInterface) {
      auto serial = SerialInterface();
      if (!serial) throw CViException(E_VISA_INV_OBJECT);
      ThrowIfVisaFailed(serial->put_BaudRate(baudRate));
      if (retry) {
        // Clears a half-received command and whatever the instrument still sends.
        Write("\n");
        // The wait comes before the flush so that output still on its way has arrived and is
        // discarded too; otherwise it could be taken for the start of the identification reply.
        std::this_thread::sleep_for(kSerialSettle);
        ThrowIfVisaFailed(serial->Flush(IO_IN_BUF, VARIANT_TRUE));
      }
    }
    SetTimeout(kIdentifyTimeout);
    Write(query);
    const std::string reply = Read(kReplyLength);
    // Stays in place when the dialect is neither of the two; the empty sync query then keeps
    // anything from being registered below.
    HRESULT hr = E_IVI_ID_QUERY_FAILED;
    std::string_view syncQuery;
    if (quvek::text::EqualsNoCase(dialect, kScpi)) {
      hr = ParseScpiIdentity(reply, model, firmware, modelName);
      syncQuery = kScpiSyncQuery;
    } else if (quvek::text::EqualsNoCase(dialect, kLegacy)) {
      hr = ParseLegacyIdentity(reply, model, firmware, modelName);
      syncQuery = kLegacySyncQuery;
    }
    // Whatever model it names, a whole identification reply read in step is
    // what the session gets back in step with.
    const std::string firstLine = reply.substr(0, reply.find_first_of("\r\n"));
    // The closing newline shows that the reply arrived to its end, and a blank first line would be
    // no answer to recognize. The test for an empty reply must precede back(), which is undefined
    // on an empty string.
    if ((hr == S_OK || hr == E_IVI_ID_QUERY_FAILED) && InStep() && !syncQuery.empty() && !reply.empty() &&
        reply.back() == '\n' && !quvek::text::TrimBlanks(std::string_view(firstLine)).empty()) {
      vek::visa::SyncQuery sync;
      sync.forms.push_back({std::string(syncQuery), firstLine});
      m_steps.SetSyncQuery(std::move(sync));
    }
    return hr;
  } catch (const CViException& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

std::u16string ReadRememberedDialect(std::u16string_view resourceName) {
  CRegistryKey key;
  key.Open(HKEY_CURRENT_USER, kDialectMemoryKey, KEY_ALL_ACCESS);
  return key.ReadString(resourceName, kScpi);
}

void RememberDialect(std::u16string_view resourceName, std::u16string_view dialect) {
  CRegistryKey key;
  if (key.Open(HKEY_CURRENT_USER, kDialectMemoryKey, KEY_ALL_ACCESS)) key.WriteString(resourceName, dialect);
}

HRESULT IdentifyInstrument(CInstrumentIo& io, std::u16string_view resourceName, MODEL_INFO& model,
                           ULONG& firmware, std::u16string& modelName) noexcept {
  try {
    // Any remembered text other than "SCPI", in whatever case, puts the legacy attempt first.
    const bool scpiFirst =
        quvek::text::EqualsNoCase(std::u16string_view(ReadRememberedDialect(resourceName)), kScpi);
    const ATTEMPT order[2] = {scpiFirst ? kScpiAttempt : kLegacyAttempt, scpiFirst ? kLegacyAttempt : kScpiAttempt};
    HRESULT hr = E_FAIL;
    for (int i = 0; i < 2; ++i) {
      const ATTEMPT& a = order[i];
      // The last argument asks for the serial clean-up on the second attempt only, when the first
      // may have left a half-read command or a late reply behind.
      hr = io.Identify(a.BaudRate, a.Query, model, firmware, modelName, a.Dialect, i == 1);
      // Both codes mean that a reply came and was judged, so the other dialect is not tried. With
      // a time-out, say, the loop goes on, and the second attempt's code replaces the first.
      if (hr == S_OK || hr == E_IVI_ID_QUERY_FAILED) {
        RememberDialect(resourceName, a.Dialect);
        break;
      }
    }
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}
