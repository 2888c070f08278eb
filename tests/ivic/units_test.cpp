// The status mapping, the message tables and the bounded copy into caller buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quvek.h"
#include "self_test.h"
#include "status_mapping.h"
#include "text.h"

namespace {

// Both codes are unsigned because values such as 0x80040015 do not fit the signed HRESULT and
// ViStatus, and a braced table would reject the narrowing. The casts stand in the loop instead.
struct MappingCase {
  std::uint32_t hr;
  std::uint32_t status;
};

TEST(StatusMapping, DriverAndComResultsBecomeIviAndVisaStatuses) {
  // The low word picks the family. 0x0015 stays as it is and gets the VISA prefix, giving
  // 0xBFFF0015; 0x7010 loses its 0x7000 and gets the IVI prefix, giving 0xBFFA0010. 0x7123 lies
  // too far above 0x7000 to be reduced and becomes 0xBFFA7123. Warnings go to 0x3FFA in the same
  // way, so 0x00047065 gives 0x3FFA0065, and a code that is already a VISA or IVI status passes
  // through unchanged.
  const MappingCase cases[] = {
      {0x00000000, 0x00000000},  // S_OK
      {0x00000001, 0x3FFA0001},  // S_FALSE
      {0x80040015, 0xBFFF0015},  // the driver's VISA time-out
      {0x800400A6, 0xBFFF00A6},  // connection lost
      {0x80047010, 0xBFFA0010},  // the driver's invalid value
      {0x80047020, 0xBFFA0020},  // unknown channel name
      {0x00047065, 0x3FFA0065},  // ID query not supported (a warning)
      {0xBFFF000E, 0xBFFF000E},  // already a VISA status
      {0xBFFA000C, 0xBFFA000C},  // already an IVI status
      {0x3FFF0005, 0x3FFF0005},  // a VISA completion code
      {0x80004003, 0xBFFA4003},  // E_POINTER
      {0x80004002, 0xBFFA4002},  // E_NOINTERFACE
      {0x8007000E, 0xBFFA000E},  // E_OUTOFMEMORY
      {0x80004005, 0xBFFA4005},  // E_FAIL
      {0x80047123, 0xBFFA7123},  // outside the driver's block: low word kept
  };
  for (const MappingCase& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(quvek::HResultToViStatus(static_cast<HRESULT>(c.hr))), c.status)
        << std::hex << "hr 0x" << c.hr;
  }
}

struct MessageCase {
  std::uint32_t status;
  const char* text;
};

// Fetches one text with a 256-byte buffer, the size the call is held to. The handle defaults to 0,
// so the table test needs no session.
std::string Message(std::uint32_t status, ViSession handle = 0) {
  char text[256];
  // Filled with a non-zero byte, so the search for a NUL below finds one only if the call wrote
  // it.
  std::memset(text, 0x7f, sizeof text);
  EXPECT_EQ(quvek_error_message(handle, static_cast<ViStatus>(status), text), VI_SUCCESS);
  EXPECT_NE(std::memchr(text, '\0', sizeof text), nullptr) << "no NUL within 256 bytes";
  return text;
}

TEST(ErrorMessage, GivesTheTextOfEachFamilyAndItsFallback) {
  // Texts are compared whole, down to spacing and final full stops, so a rewording in the driver's
  // tables must be repeated here. Success gives an empty text. The fallback rows show that the
  // prefix picks the wording: 0xBFFA005A still counts as an IVI error, while 0x80004005 and
  // 0x00000001 belong to no family and share the last text.
  const MessageCase cases[] = {
      {0x00000000, ""},
      {0xBFFA000C, "IVI_ERROR_INVALID_ATTRIBUTE: Attribute ID not recognized."},
      {0xBFFA0001,
       "IVI_ERROR_INSTRUMENT_STATUS: Instrument error detected.  Use ErrorQuery() to determine the error(s)."},
      {0xBFFA0010, "IVI_ERROR_INVALID_VALUE: Invalid value for parameter or property."},
      {0xBFFA001D, "IVI_ERROR_NOT_INITIALIZED: A connection to the instrument has not been established."},
      {0xBFFA001E, "IVI_ERROR_NON_INTERCHANGEABLE_BEHAVIOR: Non interchangeable behaviour."},
      {0xBFFA0020, "IVI_ERROR_UNKNOWN_CHANNEL_NAME: Unknown channel name."},
      {0xBFFA0000, "IVI_ERROR_CANNOT_RECOVER: Failure cannot recover."},
      {0xBFFA0049, "IVI_ERROR_MISSING_OPTION_NAME: The option string contains an entry without a name."},
      {0xBFFA004A, "IVI_ERROR_MISSING_OPTION_VALUE: The option string contains an entry without a value."},
      {0xBFFA004B, "IVI_ERROR_BAD_OPTION_NAME: The option string contains an entry with an unknown option name."},
      {0xBFFA004C, "IVI_ERROR_BAD_OPTION_VALUE: The option string contains an entry with an unknown option value."},
      {0xBFFA0065, "IVI_ERROR_UNKOWN_NAME_IN_SELECTOR: Unknown name in selector."},
      {0xBFFA1001, "IVI<anyclass>_ERROR_TRIGGER_NOT_SOFTWARE: The trigger source is not software trigger."},
      {0xBFFA1190, "IVI_ERROR_INVALID_SESSION_HANDLE: The session handle is not valid."},
      {0xBFFA1198, "IVI_ERROR_CANNOT_CREATE_LOCK: Could not create a multithread lock."},
      {0xBFFA11A0, "IVI_ERROR_CANNOT_CREATE_THREAD_LOCAL: Could not create thread local."},
      {0xBFFA600D, "IVI_ERROR_CONFIG_SERVER_NOT_PRESENT: Configuration Server is not present."},
      // The IVI warning table, all of it.
      {0x3FFA0065, "IVI_WARN_NSUP_ID_QUERY: ID Query is not supported by this instrument."},
      {0x3FFA0066, "IVI_WARN_NSUP_RESET: Reset is not supported by this instrument."},
      {0x3FFA0067, "IVI_WARN_NSUP_SELF_TEST: Self test is not supported by this instrument."},
      {0x3FFA0068, "IVI_WARN_NSUP_ERROR_QUERY: Error query is not supported by this instrument."},
      {0x3FFA0069, "IVI_WARN_NSUP_REV_QUERY: Firmware revision query is not supported by this instrument."},
      {0xBFFF0000, "VI_ERROR_SYSTEM_ERROR: Unknown system error (miscellaneous error)."},
      {0xBFFF000E, "VI_ERROR_INV_OBJECT: The given session or object reference is invalid."},
      {0xBFFF0015, "VI_ERROR_TMO: Timeout expired before operation completed."},
      {0xBFFF003E, "VI_ERROR_IO: An unknown I/O error occured during transfer."},
      {0xBFFF0071,
       "VI_ERROR_USER_BUF: A specified user buffer is not valid or cannot be accessed for the required size."},
      {0xBFFF007B, "VI_ERROR_INV_SIZE: Invalid size of window specified."},
      // The VISA completion table, all of it but the longest row (below).
      {0x3FFF0002, "VI_SUCCESS_EVENT_EN: The event type is already enabled."},
      {0x3FFF0003, "VI_SUCCESS_EVENT_DIS: The event type is already disabled."},
      {0x3FFF0004, "VI_SUCCESS_QUEUE_EMPTY: The event queue is disabled."},
      {0x3FFF0005,
       "VI_SUCCESS_TERM_CHAR: The read operation terminated due to reception of the termination character."},
      {0x3FFF0006,
       "VI_SUCCESS_MAX_CNT: The read operation terminated due to the reception of the requested number of bytes"},
      {0x3FFF0077,
       "VI_WARN_CONFIG_NLOADED: The specified configuration either does not exist or could not be loaded; using "
       "VISA-specified defaults."},
      {0x3FFF007D,
       "VI_SUCCESS_DEV_NPRESENT: Session opened successfully, but the device at the specified address is not "
       "responding."},
      {0x3FFF007E, "VI_SUCCESS_TRIG_MAPPED: The path from trigSrc to trigDest is already mapped."},
      {0x3FFF0082, "VI_WARN_NULL_OBJECT: The specified object reference is uninitialized."},
      {0x3FFF0084,
       "VI_WARN_NSUP_ATTR_STATE: Although the specified attribute state is valid, it is not supported by this "
       "implementation."},
      {0x3FFF0085, "VI_WARN_UNKNOWN_STATUS: The status code passed to the operation could not be interpreted."},
      {0x3FFF0088, "VI_WARN_NSUP_BUF: The specified buffer is not supported."},
      {0x3FFF0098,
       "VI_SUCCESS_NCHAIN: Event handled successfully. Do not invoke any other handlers on this session for this "
       "event."},
      {0x3FFF0099,
       "VI_SUCCESS_NESTED_SHARED: Specified access mode is successfully acquired, and this session has nested shared "
       "locks."},
      {0x3FFF009A, "VI_SUCCESS_NESTED_EXCLUSIVE: Call succeeded, but this session still has nested exclusive locks."},
      {0x3FFF009B, "VI_SUCCESS_SYNC: Operation performed synchronously."},
      // Fallbacks of each family.
      {0xBFFA005A, "Unknown IVI error. The error code is not mapped."},
      {0x3FFA0064, "This IVI warning code is not mapped."},
      {0x3FFF0001, "This warning code is not mapped."},
      {0xBFFF0014, "Unknown VISA error. The error code is not mapped."},
      {0x80004005, "Unknown error, the error code is not mapped to VISA or IVI error scheme"},
      {0x00000001, "Unknown error, the error code is not mapped to VISA or IVI error scheme"},
  };
  for (const MessageCase& c : cases) EXPECT_EQ(Message(c.status), c.text) << std::hex << "0x" << c.status;
}

TEST(ErrorMessage, LongestTextFitsAndAnyHandleIsAccepted) {
  // This is the completion code left out of the table above. Its 205 characters and the NUL take
  // 206 of the 256 bytes, so a longer message would eat into the remaining 50. The handles -5 and
  // 7 were never opened here, yet the look-up takes them.
  const std::string longest = Message(0x3FFF0080, static_cast<ViSession>(-5));
  EXPECT_EQ(longest.size(), 205u);
  EXPECT_EQ(longest.rfind("VI_SUCCESS_QUEUE_NEMPTY: ", 0), 0u);
  // A null buffer is reported by a status, even though the code asked about is a known one.
  EXPECT_EQ(quvek_error_message(7, static_cast<ViStatus>(0xBFFA000C), nullptr), VI_ERROR_USER_BUF);
}

TEST(CopyToCallerBuffer, BoundsTheCopyAndNeverSplitsACharacter) {
  struct Case {
    const char* text;
    ViInt32 size;
    const char* expected;
  };
  // The size counts the terminating NUL: size 3 leaves two bytes for text, so "quvek" becomes
  // "qu", and size 6 is the first that holds it whole. With size 5 the four text bytes are just
  // enough for "Grü", as the ü takes two of them. Size 1 has room for the NUL alone.
  const Case cases[] = {
      {"quvek", 3, "qu"},
      {"quvek", 6, "quvek"},
      {"quvek", 5, "quve"},
      {"quvek", 256, "quvek"},
      {"", 1, ""},
      {"CH1", 1, ""},
      {"Grüße", 4, "Gr"},   // the ü takes two bytes and does not fit beside "Gr"
      {"Grüße", 5, "Grü"},
  };
  for (const Case& c : cases) {
    // Larger than the biggest size in the table, 256, so that the byte just past the limit can be
    // inspected for that row too.
    char buffer[300];
    std::memset(buffer, 'X', sizeof buffer);
    quvek::CopyToCallerBuffer(buffer, c.text, c.size);
    EXPECT_STREQ(buffer, c.expected) << c.text << " / " << c.size;
    // Index c.size is the first byte the copy may not touch, so it must still hold the fill.
    EXPECT_EQ(buffer[c.size], 'X') << "wrote past the size";
  }
  // Sizes below one and a null destination receive nothing.
  char untouched[4] = {'a', 'b', 'c', 'd'};
  quvek::CopyToCallerBuffer(untouched, "quvek", 0);
  quvek::CopyToCallerBuffer(untouched, "quvek", -3);
  quvek::CopyToCallerBuffer(nullptr, "quvek", 8);
  // The array has no terminator, so the length is given explicitly.
  EXPECT_EQ(std::string(untouched, 4), "abcd");
}

TEST(RawText, BytesCrossUnchangedBothWays) {
  std::string all;
  // Starts at 1 because the text is handed over as a C string, which a zero byte would end early.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const vek::com::Bstr wide = quvek::BytesToBstr(all.c_str());
  ASSERT_EQ(wide.Length(), all.size());
  // One byte becomes one UTF-16 unit of the same value, so 0xE9 is 0x00E9 and is not decoded as
  // UTF-8. The cast keeps bytes from 0x80 up from turning negative where char is signed.
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(wide.View()[i], static_cast<unsigned char>(all[i]));
  EXPECT_EQ(quvek::BstrToBytes(wide.Get()), all);
}

}  // namespace

namespace {

TEST(SelfTestResult, AFailureNeverReadsAsPassed) {
  struct Case {
    LONG driver;
    ViInt16 written;
  };
  // The driver's 32-bit result is clamped to the 16-bit range instead of cut to its low word.
  // Cutting 65536 or -65536 would leave 0, which means passed; 70000 would become 4464, and -40000
  // would turn into the positive 25536.
  const Case cases[] = {{0, 0},           {1, 1},          {-1, -1},        {32767, 32767},
                        {70000, 32767},   {65536, 32767},  {-65536, -32768}, {-40000, -32768}};
  for (const Case& c : cases) EXPECT_EQ(quvek::SelfTestResult(c.driver), c.written) << c.driver;
}

}  // namespace
