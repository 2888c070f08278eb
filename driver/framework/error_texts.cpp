/*
 * Finds the text for an HRESULT or for a legacy error number in constant tables. LookupErrorText
 * goes from the specific to the general: the exact code in the IVI table or the VISA library's
 * table, then a text for the code's group, then a fixed last resort. LegacyErrorText has its own
 * table and shares only that last resort. Neither lookup reports a miss to its caller, who gets
 * some text for any input.
 */
#include "framework/error_texts.h"

#include <algorithm>

#include "visa/visacom.h"

namespace {

// The failure codes exceed the largest signed 32-bit value, and the braces in the table below
// would reject them as a narrowing conversion without this cast.
constexpr HRESULT H(unsigned code) { return static_cast<HRESULT>(code); }

// Codes are matched whole, because some differ only in the severity bit: 0x80047065 is an unknown
// name in a selector, 0x00047065 an unsupported ID query. The last five have that bit clear, so
// SUCCEEDED() is true for them despite the E_ in their texts. Three texts contain %s, which is
// returned as it stands; nothing here fills it in.
constexpr ERROR_TEXT_ENTRY kIviTexts[] = {
    {H(0x80047000), u"E_IVI_CANNOT_RECOVER: Failure - cannot recover"},
    {H(0x80047001), u"E_IVI_INSTRUMENT_STATUS: Instrument error detected. Use ErrorQuery() to determine the error(s)"},
    {H(0x80047002), u"E_IVI_CANNOT_OPEN_FILE: Cannot open file"},
    {H(0x80047003), u"E_IVI_READING_FILE: Error reading file"},
    {H(0x80047004), u"E_IVI_WRITING_FILE: Error writing file"},
    {H(0x8004700B), u"E_IVI_INVALID_PATHNAME: The pathname is invalid"},
    {H(0x80047010), u"E_IVI_INVALID_VALUE: Invalid value (%s) passed to method"},
    {H(0x80047011), u"E_IVI_METHOD_NOT_SUPPORTED: Method is not supported"},
    {H(0x80047012), u"E_IVI_PROPERTY_NOT_SUPPORTED: property is not supported"},
    {H(0x80047013), u"E_IVI_VALUE_NOT_SUPPORTED: Value (%s) is not supported"},
    {H(0x8004701D), u"E_IVI_NOT_INITIALIZED: A connection to the instrument has not been established"},
    {H(0x80047020), u"E_IVI_UNKNOWN_CHANNEL_NAME: Unknown channel name (%s)"},
    {H(0x80047023), u"E_IVI_TOO_MANY_OPEN_FILES: Too many files are open"},
    {H(0x80047044), u"E_IVI_CHANNEL_NAME_REQUIRED: A channel name is required"},
    {H(0x80047049), u"E_IVI_MISSING_OPTION_NAME: The option string is missing an option name"},
    {H(0x8004704A), u"E_IVI_MISSING_OPTION_VALUE: The option string is missing an option value"},
    {H(0x8004704B), u"E_IVI_BAD_OPTION_NAME: Bad option name is found in the option string"},
    {H(0x8004704C), u"E_IVI_BAD_OPTION_VALUE: Bad option value is found in the option string"},
    {H(0x80047056), u"E_IVI_OUT_OF_MEMORY: Could not allocate necessary memory"},
    {H(0x80047057), u"E_IVI_OPERATION_PENDING: Operation in progress"},
    {H(0x80047058), u"E_IVI_NULL_POINTER: Null pointer passed"},
    {H(0x80047059), u"E_IVI_UNEXPECTED_RESPONSE: Unexpected response from instrument"},
    {H(0x8004705B), u"E_IVI_FILE_NOT_FOUND: File not found"},
    {H(0x8004705C), u"E_IVI_INVALID_FILE_FORMAT: Invalid file format"},
    {H(0x8004705D), u"E_IVI_STATUS_NOT_AVAILABLE: The instrument status is not available"},
    {H(0x8004705E), u"E_IVI_ID_QUERY_FAILED: Instrument ID query failed"},
    {H(0x8004705F), u"E_IVI_RESET_FAILED: Instrument reset failed"},
    {H(0x80047060), u"E_IVI_RESOURCE_UNKNOWN: Unknown resource"},
    {H(0x80047061), u"E_IVI_ALREADY_INITIALIZED: The driver is already initialized"},
    {H(0x80047062), u"E_IVI_CANNOT_CHANGE_SIMULATION_STATE: The simulation state cannot be changed"},
    {H(0x80047063), u"E_IVI_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR: The number of levels in the selector is not valid for the repeated capability"},
    {H(0x80047064), u"E_IVI_INVALID_RANGE_IN_SELECTOR: The range is not valid for the repeated capability"},
    {H(0x80047065), u"E_IVI_UNKNOWN_NAME_IN_SELECTOR: Unknown name in selector"},
    {H(0x80047066), u"E_IVI_BADLY_FORMED_SELECTOR: The repeated capability selector is badly-formed"},
    {H(0x80047067), u"E_IVI_UNKNOWN_PHYSICAL_IDENTIFIER: Unknown physical identifier"},
    {H(0x00047065), u"E_IVI_NSUP_ID_QUERY: ID Query is not supported by this instrument"},
    {H(0x00047066), u"E_IVI_NSUP_RESET: Reset is not supported by this instrument"},
    {H(0x00047067), u"E_IVI_NSUP_SELF_TEST: Self test is not supported by this instrument"},
    {H(0x00047068), u"E_IVI_NSUP_ERROR_QUERY: Error query is not supported by this instrument"},
    {H(0x00047069), u"E_IVI_NSUP_REV_QUERY: Firmware revision query is not supported by this instrument"},
};

struct LEGACY_ERROR_ENTRY {
  int Number;
  std::u16string_view Text;
};
// The numbers have gaps, for example from 2 to 14, so an entry is found by its Number and not by
// its position.
constexpr LEGACY_ERROR_ENTRY kLegacyTexts[] = {
    {0, u"No Error"},      {1, u"Syntax Error"},  {2, u"Argument Err"},  {14, u"Memory Full"},
    {15, u"Diff.Mode"},    {16, u"Warning Data"}, {20, u"MC Error"},     {21, u"SW State"},
    {22, u"SEQ State"},    {23, u"SHORT State"},  {24, u"Alarm State"},  {25, u"SLAVE State"},
    {27, u"EXECUTE 0"},    {28, u"Invalidity"},
};

struct GROUP_FALLBACK {
  unsigned Group;
  std::u16string_view Text;
};
// Each group occurs once and is compared for equality, so the order of the entries does not
// matter. A group with no entry here ends in kUnknownError.
constexpr GROUP_FALLBACK kFallbacks[] = {
    {0x80040000u, u"Unknown VISA error. The error code is not mapped."},
    {0x80047000u, u"Unknown IVI-COM error. The error code is not mapped."},
    {0x80041000u, u"IVI Standard Cross Claas Capabilities error"},
    {0x80042000u, u"IVI Class Driver error"},
    {0x80044000u, u"IVI Specific Driver error"},
    {0x80045000u, u"IVI MSS error"},
    {0x80046000u, u"IVI vendor specific error"},
};
constexpr std::u16string_view kUnknownError = u"unknown error";

// An empty view means not found, so an entry with an empty text would look like a missing one.
std::u16string_view Find(std::span<const ERROR_TEXT_ENTRY> table, HRESULT hr) {
  auto it = std::find_if(table.begin(), table.end(), [hr](const auto& e) { return e.Code == hr; });
  return it == table.end() ? std::u16string_view() : it->Text;
}

}  // namespace

// Covers the IVI table alone, without the VISA or group texts. The span points at a constant with
// static storage and stays valid for the life of the program.
std::span<const ERROR_TEXT_ENTRY> IviErrorTexts() { return kIviTexts; }

// A miss in a specific table is not the end, as both branches then go on to the group texts. A
// code of group 0x80047000 that kIviTexts lacks thus gets "Unknown IVI-COM error. The error code
// is not mapped."
std::u16string_view LookupErrorText(HRESULT hr) {
  const unsigned group = ErrorGroup(hr);
  if (group == 0x80047000u) {
    auto text = Find(kIviTexts, hr);
    if (!text.empty()) return text;
  } else if (group == 0x80040000u) {
    // The table covers errors only; warnings of the group are not mapped.
    if (hr < 0) {
      // The VISA COM library's own table of its codes.
      auto text = vek::visa::ErrorText(hr);
      if (!text.empty()) return text;
    }
  }
  // Also reached by warnings of group 0x80040000, which skipped the VISA table and receive that
  // group's general text.
  for (const auto& f : kFallbacks)
    if (f.Group == group) return f.Text;
  return kUnknownError;
}

// Only exact numbers match: 14 gives "Memory Full", while 3 or a negative number gives "unknown
// error". Zero is an entry of its own, "No Error".
std::u16string_view LegacyErrorText(long number) {
  for (const auto& e : kLegacyTexts)
    if (e.Number == number) return e.Text;
  return kUnknownError;
}
