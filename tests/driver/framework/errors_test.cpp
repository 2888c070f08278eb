/*
 * Covers the path from a failure to what a COM client sees: GuardedCall turns exceptions into an
 * HRESULT, ReportError publishes source, interface and description as the thread's error
 * information, and ErrorText and the lookup tables supply the wording. The error information is
 * state shared by the calls on a thread, so tests that inspect it clear it first and then take it.
 * SetComponentName has to run before a description is built, since the name appears in it. The
 * table tests hold code groups and texts fixed.
 */
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "com/errorinfo.h"
#include "framework/error_texts.h"
#include "framework/errors.h"
#include "visa/visacom.h"

namespace {

// Serves only as a recognisable value that has to come back unchanged in the error information.
constexpr IID kSomeInterface = vek::com::Guid("{FE13A5AF-E6E1-4F9B-95DD-BAF447B19515}");

class ReportErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { SetComponentName(u"QuelmorVek"); }
};

TEST_F(ReportErrorTest, SetsSourceDescriptionAndInterface) {
  // Clears what an earlier call on this thread may have left, so that whatever is found below
  // comes from this report.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(ReportError(CViException(E_IVI_ID_QUERY_FAILED), kSomeInterface, u"Initialize"),
            E_IVI_ID_QUERY_FAILED);
  auto info = vek::com::TakeErrorInfo();
  ASSERT_TRUE(info.present);
  EXPECT_EQ(info.source, u"QuelmorVek.DLL");
  EXPECT_EQ(info.guid, kSomeInterface);
  EXPECT_EQ(info.description,
            u"IVI Error in the method \"Initialize\" in the component \"QuelmorVek\".\n"
            u"E_IVI_ID_QUERY_FAILED: Instrument ID query failed");
}

// S_FALSE counts as success too: both codes are returned as they are and publish nothing, although
// other codes without the error bit are reported as warnings.
TEST_F(ReportErrorTest, SuccessCodesCarryNoErrorInformation) {
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(ReportError(CViException(S_OK), kSomeInterface, u"Close"), S_OK);
  EXPECT_EQ(ReportError(CViException(S_FALSE), kSomeInterface, u"Close"), S_FALSE);
  EXPECT_FALSE(vek::com::TakeErrorInfo().present);
}

struct DescriptionCase {
  HRESULT code;
  const char16_t* message;  // the exception's own message, or null
  std::u16string value;     // the extra value, if any
  // When false, ReportError is called without a value list, which is a different call from passing
  // an empty value.
  bool passValue;
  std::u16string expected;  // whole description
};

// The top bit of a code selects Error or Warning, and the hexadecimal digit above the last three
// selects the group within this facility. 0x80047F00 has digit 7 and is an IVI error, 0x800400FF
// has digit 0 and is a VISA error, and 0x00040015 is a VISA warning because its top bit is clear.
// Codes of another facility, such as E_FAIL, get the plain heading and "unknown error".
TEST_F(ReportErrorTest, DescriptionsByCodeGroup) {
  const std::u16string head = u" in the method \"put_X\" in the component \"QuelmorVek\".\n";
  const DescriptionCase cases[] = {
      {E_VISA_TMO, nullptr, u"", false, u"VISA Error" + head + u"E_VISA_TMO: Timeout expired before operation completed."},
      {E_IVI_UNKNOWN_CHANNEL_NAME, nullptr, u"CH9", true,
       u"IVI Error" + head + u"E_IVI_UNKNOWN_CHANNEL_NAME: Unknown channel name (CH9)"},
      {E_IVI_INVALID_VALUE, nullptr, u"12.600000", true,
       u"IVI Error" + head + u"E_IVI_INVALID_VALUE: Invalid value (12.600000) passed to method"},
      // A missing value is empty text.
      {E_IVI_INVALID_VALUE, nullptr, u"", false, u"IVI Error" + head + u"E_IVI_INVALID_VALUE: Invalid value () passed to method"},
      // The value is text, never a format.
      {E_IVI_VALUE_NOT_SUPPORTED, nullptr, u"%s%n%d", true,
       u"IVI Error" + head + u"E_IVI_VALUE_NOT_SUPPORTED: Value (%s%n%d) is not supported"},
      {E_IVI_NSUP_SELF_TEST, nullptr, u"", false,
       u"IVI Warning" + head + u"E_IVI_NSUP_SELF_TEST: Self test is not supported by this instrument"},
      {static_cast<HRESULT>(0x80047F00), nullptr, u"", false,
       u"IVI Error" + head + u"Unknown IVI-COM error. The error code is not mapped."},
      {static_cast<HRESULT>(0x800400FF), nullptr, u"", false,
       u"VISA Error" + head + u"Unknown VISA error. The error code is not mapped."},
      {static_cast<HRESULT>(0x00040015), nullptr, u"", false,
       u"VISA Warning" + head + u"Unknown VISA error. The error code is not mapped."},
      {static_cast<HRESULT>(0x80041005), nullptr, u"", false, u"IVI Error" + head + u"IVI Standard Cross Claas Capabilities error"},
      {static_cast<HRESULT>(0x80042001), nullptr, u"", false, u"IVI Class Error" + head + u"IVI Class Driver error"},
      {static_cast<HRESULT>(0x80044001), nullptr, u"", false, u"IVI Specific Error" + head + u"IVI Specific Driver error"},
      {static_cast<HRESULT>(0x80044001), u"Step 3: %s failed", u"x", true, u"IVI Specific Error" + head + u"Step 3: %s failed"},
      {static_cast<HRESULT>(0x80045001), nullptr, u"", false, u"IVI MSS Error" + head + u"IVI MSS error"},
      {static_cast<HRESULT>(0x80046001), nullptr, u"", false, u"IVI Vendor Specific Error" + head + u"IVI vendor specific error"},
      {E_FAIL, nullptr, u"", false, u"Error" + head + u"unknown error"},
      {static_cast<HRESULT>(0x00000002), nullptr, u"", false, u"Warning" + head + u"unknown error"},
  };
  for (const auto& c : cases) {
    SetErrorInfo(0, nullptr);
    // The exception's own message becomes the whole text for a code such as 0x80044001, which has
    // only a group text. The percent sign in it has to survive unformatted.
    const CViException e = c.message ? CViException(c.code, c.message) : CViException(c.code);
    const HRESULT hr = c.passValue ? ReportError(e, kSomeInterface, u"put_X", {c.value})
                                   : ReportError(e, kSomeInterface, u"put_X");
    EXPECT_EQ(hr, c.code);
    auto info = vek::com::TakeErrorInfo();
    ASSERT_TRUE(info.present) << std::hex << c.code;
    EXPECT_EQ(info.description, c.expected) << std::hex << c.code;
  }
}

TEST_F(ReportErrorTest, TheExceptionsMessageIsTheValueWhenTheCallerGivesNone) {
  // With no value from the caller, the message "inf" fills the parentheses; a value that is passed
  // wins over it. A text without a place for a value, as for E_IVI_NOT_INITIALIZED, drops the
  // message.
  const CViException refused(E_IVI_INVALID_VALUE, u"inf");
  EXPECT_EQ(ErrorText(refused), u"E_IVI_INVALID_VALUE: Invalid value (inf) passed to method");
  EXPECT_EQ(ErrorText(refused, {u"2.000000"}), u"E_IVI_INVALID_VALUE: Invalid value (2.000000) passed to method");
  EXPECT_EQ(ErrorText(CViException(E_IVI_NOT_INITIALIZED, u"ignored")),
            u"E_IVI_NOT_INITIALIZED: A connection to the instrument has not been established");
}

TEST_F(ReportErrorTest, LongValuesAreCutTo512Characters) {
  const std::u16string value(2000, u'A');
  // The limit covers the finished text and not just the value: the 35 characters of the opening
  // leave 477 for everything after it.
  const std::u16string text = ErrorText(CViException(E_IVI_INVALID_VALUE), {value});
  EXPECT_EQ(text.size(), 512u);
  EXPECT_EQ(text.substr(0, 35), u"E_IVI_INVALID_VALUE: Invalid value ");
}

// Inserting into a set exposes a code listed twice, which a lookup returning the first match would
// hide. The lookup has to agree with each row as well.
TEST(ErrorTexts, EveryIviCodeHasOneRowInItsGroup) {
  std::set<HRESULT> seen;
  for (const auto& e : IviErrorTexts()) {
    EXPECT_TRUE(seen.insert(e.Code).second) << std::hex << e.Code;
    // The mask drops the error bit and the low twelve bits, so errors and warnings share one test:
    // 0x80047012 and 0x00047069 both give 0x00047000.
    EXPECT_EQ((static_cast<unsigned>(e.Code) & 0x7FFFF000u), 0x00047000u) << std::hex << e.Code;
    EXPECT_EQ(LookupErrorText(e.Code), e.Text);
  }
  // The exact count makes an added or lost row fail here; the loop alone would accept a shorter
  // table.
  EXPECT_EQ(seen.size(), 40u);
}

// Rows whose wording is the system's own, slips included: clients match on
// these texts, so none may be "corrected".
TEST(ErrorTexts, RowsKeepTheirWordingExactly) {
  const struct {
    // HRESULT is signed, so a constant such as 0x80047001 would be a narrowing conversion in these
    // braces; it is cast at the lookup instead.
    unsigned code;
    std::u16string_view text;
  } rows[] = {
      {0x80047001, u"E_IVI_INSTRUMENT_STATUS: Instrument error detected. Use ErrorQuery() to determine the error(s)"},
      {0x80047012, u"E_IVI_PROPERTY_NOT_SUPPORTED: property is not supported"},
      {0x80047063, u"E_IVI_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR: The number of levels in the selector is not valid "
                   u"for the repeated capability"},
      {0x80047066, u"E_IVI_BADLY_FORMED_SELECTOR: The repeated capability selector is badly-formed"},
      {0x00047069, u"E_IVI_NSUP_REV_QUERY: Firmware revision query is not supported by this instrument"},
      {0x80040000, u"E_VISA_SYSTEM_ERROR: Unknown system error (miscellaneous error)."},
      {0x8004000E, u"E_VISA_INV_OBJECT: The given session or object reference is invalid."},
      {0x8004001C, u"E_VISA_INV_JOB_ID: Specified job identifier is invalid"},
      {0x8004001F, u"E_VISA_ATTR_READONLY: The specified attribute is read-only"},
      {0x80040021, u"E_VISA_INV_ACCESS_KEY: The requestedKey value passed in is not a valid access key to the "
                   u"specified resource"},
      {0x80040037, u"E_VISA_INP_PROT_VIOL: Device reported an input protocol error during transfer"},
      {0x8004003A, u"E_VISA_INV_SETUP: Implementation-specific configuration is corrupt or invalid, or the resource ."},
      {0x8004003E, u"E_VISA_IO: An unknown I/O error occured during transfer."},
      {0x8004007B, u"E_VISA_INV_SIZE: Invalid size of window specified."},
      {0x800400A6, u"E_VISA_CONN_LOST: The I/O connection for the given session has been lost."},
      {0x80041000, u"IVI Standard Cross Claas Capabilities error"},
      {0x80046000, u"IVI vendor specific error"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(LookupErrorText(static_cast<HRESULT>(row.code)), row.text) << std::hex << row.code;
}

TEST(ErrorTexts, VisaCodesUseTheVisaTable) {
  EXPECT_EQ(LookupErrorText(E_VISA_RSRC_NFOUND), u"E_VISA_RSRC_NFOUND: Specified expression does not match any devices.");
  EXPECT_EQ(LookupErrorText(E_VISA_CONN_LOST), u"E_VISA_CONN_LOST: The I/O connection for the given session has been lost.");
  // The first 22 characters are the symbol and its colon, so this row checks that the code is
  // found and leaves the wording open.
  EXPECT_EQ(LookupErrorText(E_VISA_QUEUE_OVERFLOW).substr(0, 22), u"E_VISA_QUEUE_OVERFLOW:");
}

// Numbers outside the table, negative ones included, give "unknown error" rather than an empty
// text.
TEST(ErrorTexts, LegacyInstrumentErrors) {
  struct {
    long number;
    std::u16string_view text;
  } cases[] = {{0, u"No Error"},      {2, u"Argument Err"}, {15, u"Diff.Mode"}, {24, u"Alarm State"},
               {27, u"EXECUTE 0"},   {28, u"Invalidity"},  {99, u"unknown error"}, {-1, u"unknown error"}};
  for (const auto& c : cases) EXPECT_EQ(LegacyErrorText(c.number), c.text) << c.number;
}

// A callable without a result counts as S_OK, and a returned code passes through unchanged,
// warnings included. A CViException gives its own code, and a thrown value of an unrelated type
// such as an int becomes E_FAIL, so no exception crosses the COM boundary.
TEST(GuardedCall, TurnsEveryFailureIntoAnHResult) {
  SetComponentName(u"QuelmorVek");
  EXPECT_EQ(GuardedCall(kSomeInterface, u"M", [] {}), S_OK);
  EXPECT_EQ(GuardedCall(kSomeInterface, u"M", [] { throw CViException(E_VISA_TMO); }), E_VISA_TMO);
  EXPECT_EQ(GuardedCall(kSomeInterface, u"M", []() -> void { throw 42; }), E_FAIL);
  EXPECT_EQ(GuardedCall(kSomeInterface, u"M", [] { return E_IVI_NSUP_SELF_TEST; }), E_IVI_NSUP_SELF_TEST);
  // The failures above may have left error information on this thread; taking it keeps it away
  // from the tests that follow.
  vek::com::TakeErrorInfo();
}

}  // namespace
