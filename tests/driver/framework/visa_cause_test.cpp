// What the VISA library said beyond a code reaches the driver's description
// after the code's own text; nothing is taken that is not about that code.
#include <gtest/gtest.h>

#include "com/errorinfo.h"
#include "framework/errors.h"
#include "framework/instrument_io.h"
#include "framework/visa_cause.h"
#include "visa/visacom.h"

namespace {

// Passed to ReportError because it takes an interface id; no check here depends on which one it
// is.
constexpr IID kSomeInterface = vek::com::Guid("{FE13A5AF-E6E1-4F9B-95DD-BAF447B19515}");

// A cause is taken only if the description starts with the exact symbol of the code at hand,
// followed by a colon. If the rest is just the standard text of that code the cause is empty,
// because the driver prints that text anyway and would say it twice.
TEST(VisaCause, IsWhatFollowsTheCodesSymbol) {
  const struct {
    const char* name;
    HRESULT code;
    std::u16string_view description;  // as the VISA library set it
    std::u16string_view cause;
  } cases[] = {
      {"resource, cause and fix", E_VISA_RSRC_NFOUND,
       u"E_VISA_RSRC_NFOUND: Cannot open ASRL/dev/null::INSTR: /dev/null is not a terminal device",
       u"Cannot open ASRL/dev/null::INSTR: /dev/null is not a terminal device"},
      {"only the code's text", E_VISA_TMO, u"E_VISA_TMO: Timeout expired before operation completed.", u""},
      {"about another code", E_VISA_RSRC_BUSY, u"E_VISA_RSRC_NFOUND: Cannot open X: no such device", u""},
      {"a symbol that only begins the same", E_VISA_INV_RSRC_NAME, u"E_VISA_INV_RSRC_NAMEX: Cannot open X", u""},
      {"no symbol at all", E_VISA_RSRC_NFOUND, u"Cannot open X: no such device", u""},
      {"empty", E_VISA_RSRC_NFOUND, u"", u""},
      {"a code without a table row", static_cast<HRESULT>(0x800400FF), u"E_VISA_X: something", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VisaCauseOf(c.code, c.description), c.cause);
  }
}

// Clears the error object before and after each test, so that a description left by one failure
// cannot be taken for the cause of the next.
class VisaFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This name appears in the first line of each description, so the expected text below has to
    // agree with it.
    SetComponentName(u"QuelmorVek");
    SetErrorInfo(0, nullptr);
  }
  void TearDown() override { SetErrorInfo(0, nullptr); }

  // ThrowIfVisaFailed after a VISA call that set `description`; the
  // description the driver then reports for "Initialize".
  static std::u16string Reported(HRESULT hr, std::u16string_view description) {
    // An empty description sets no error object at all, which stands for a library that returned a
    // code and said nothing more.
    if (!description.empty()) vek::com::SetError(hr, IResourceManager::kIid, u"VISA.GlobalRM", description);
    try {
      ThrowIfVisaFailed(hr);
    } catch (const CViException& e) {
      // ReportError hands back the code of the exception and leaves the text in the error object,
      // from which the next line takes it.
      EXPECT_EQ(ReportError(e, kSomeInterface, u"Initialize"), hr);
      return vek::com::TakeErrorInfo().description;
    }
    // Reached only if the code did not throw; the empty text returned then fails the caller's
    // comparison as well.
    ADD_FAILURE() << "nothing thrown";
    return {};
  }
};

TEST_F(VisaFailureTest, TheCauseFollowsTheCodesTextOnALineOfItsOwn) {
  const std::u16string head = u"VISA Error in the method \"Initialize\" in the component \"QuelmorVek\".\n";
  EXPECT_EQ(Reported(E_VISA_RSRC_NFOUND,
                     u"E_VISA_RSRC_NFOUND: Cannot open TCPIP0::127.0.0.1::9::SOCKET: connection refused at "
                     u"127.0.0.1:9"),
            head + u"E_VISA_RSRC_NFOUND: Specified expression does not match any devices.\n"
                   u"Cannot open TCPIP0::127.0.0.1::9::SOCKET: connection refused at 127.0.0.1:9");
  // Nothing more to say, or nothing said: the code's text alone.
  EXPECT_EQ(Reported(E_VISA_TMO, u"E_VISA_TMO: Timeout expired before operation completed."),
            head + u"E_VISA_TMO: Timeout expired before operation completed.");
  EXPECT_EQ(Reported(E_VISA_CONN_LOST, u""),
            head + u"E_VISA_CONN_LOST: The I/O connection for the given session has been lost.");
}

TEST_F(VisaFailureTest, ALongCauseIsBoundedAndTheCodesTextStaysWhole) {
  const std::u16string cause(10000, u'x');
  const std::u16string reported = Reported(E_VISA_RSRC_NFOUND, u"E_VISA_RSRC_NFOUND: " + cause);
  const std::u16string text = u"\nE_VISA_RSRC_NFOUND: Specified expression does not match any devices.\n";
  // The search includes the line breaks on both sides, so it succeeds only if the code's text is
  // whole and on its own line.
  const std::size_t at = reported.find(text);
  ASSERT_NE(at, std::u16string::npos);
  // Compares everything to the end of the report: of the 10000 characters exactly the first 4096
  // remain, with nothing after them.
  EXPECT_EQ(reported.substr(at + text.size()), cause.substr(0, 4096));
}

TEST_F(VisaFailureTest, CopiesOfTheExceptionKeepTheCause) {
  CViException original(E_VISA_RSRC_BUSY);
  original.WithCause(u"permission denied");
  // The copy must carry code and cause both, as an exception may be copied on its way from the
  // throw to the handler.
  const CViException copy = original;
  EXPECT_EQ(copy.Cause(), u"permission denied");
  EXPECT_EQ(copy.Code(), E_VISA_RSRC_BUSY);
  EXPECT_EQ(CViException(E_VISA_RSRC_BUSY).WithCause(u"").Cause(), u"");
}

}  // namespace
