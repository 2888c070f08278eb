/*
 * Tests how the driver finds out which model it is talking to and which of two command dialects
 * the model speaks. Identify opens a virtual instrument, runs IdentifyInstrument and returns the
 * code, model, firmware and name; the transcript shows which queries went out and in what order.
 * The dialect remembered under the resource name in the registry decides which query goes first,
 * and a time-out leads to the other one. Because that memory outlives a single call, a test that
 * needs a certain order stores the dialect before it identifies.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/identification.h"
#include "framework/registry_key.h"
#include "support/instrument_fixture.h"

namespace {

using vek::test::InstrumentOptions;
using vek::test::VirtualInstrument;
using Lines = std::vector<std::string>;

constexpr LONG kOpenTimeout = 2000;

// The initial values are ones no identification here produces, so a test can tell an output that
// was left alone from one that was set.
struct Outcome {
  HRESULT hr = E_UNEXPECTED;
  MODEL_INFO model;
  ULONG firmware = 0xFFFFFFFF;
  std::u16string name = u"(unchanged)";
};

class IdentificationTest : public vek::test::ComTest {
 protected:
  // Opens the instrument, identifies it and returns what identification left.
  Outcome Identify(VirtualInstrument& instrument) {
    Outcome out;
    // Type 0 is a real result for an unknown model, so 99 is used to recognise that nothing was
    // stored.
    SetModelType(out.model, 99, 99);
    CInstrumentIo io;
    io.Open(instrument.WideResource(), 1, kOpenTimeout);
    PrepareSerial(io);
    // Opening and setting up the line may send something too; clearing here leaves only the
    // traffic of the identification.
    instrument.ClearTranscript();
    out.hr = IdentifyInstrument(io, instrument.WideResource(), out.model, out.firmware, out.name);
    io.Close();
    return out;
  }
  // A serial line ends messages with its termination character, as
  // Initialize configures it.
  static void PrepareSerial(CInstrumentIo& io) {
    if (auto serial = io.SerialInterface()) {
      serial->put_EndIn(ASRL_END_TERMCHAR);
      serial->put_EndOut(ASRL_END_TERMCHAR);
    }
  }
  // Returns nothing both when the key does not exist and when it has no value for this resource.
  // The default text separates a missing value from one that is stored but empty.
  static std::optional<std::u16string> Remembered(const std::string& resource) {
    CRegistryKey key;
    if (!key.Open(HKEY_CURRENT_USER, kDialectMemoryKey, KEY_READ)) return std::nullopt;
    const std::u16string missing = u"<missing>";
    const std::u16string value = key.ReadString(std::u16string(resource.begin(), resource.end()), missing);
    if (value == missing) return std::nullopt;
    return value;
  }
};

struct IdentityCase {
  const char* label;
  const char* model;
  const char* firmware;
  const char* modelName;  // raw model name, or empty for the model's own
  const char* remembered;  // dialect remembered before, or null
  HRESULT hr;
  LONG type, number;
  // The major number is in the upper 16 bits and the minor number in the lower: "1.09" gives
  // 0x10009, and "2.10" gives 0x2000A because the minor part is read as the number ten.
  ULONG firmwareCode;
  std::u16string name;
  Lines sent;
};

// Each row expects exactly one query, so an answer settles the dialect even when the model is
// unknown. Firmware text without numbers gives code 0 and does not fail the identification.
TEST_F(IdentificationTest, ModelMarkersGiveTypeNumberAndFirmware) {
  const IdentityCase cases[] = {
      {"6TA", "6TA", "1.09", "", nullptr, S_OK, 33, 506, 0x10009, u"VEK506TA", {"*IDN?"}},
      {"6T", "6T", "2.10", "", nullptr, S_OK, 32, 126, 0x2000A, u"VEK126T", {"*IDN?"}},
      {"6TL", "6TL", "1.00", "", nullptr, S_OK, 35, 126, 0x10000, u"VEK126TL", {"*IDN?"}},
      {"6TK", "6TK", "1.01", "", nullptr, S_OK, 36, 256, 0x10001, u"VEK256TK", {"*IDN?"}},
      {"Frame", "VEK-Y", "1.02", "VEK-20Q", nullptr, S_OK, 34, 20, 0x10002, u"VEK-20Q", {"*IDN?"}},
      {"8TK", "8TK", "1.05", "VEK448TK", "LEGACY", S_OK, 17, 448, 0x10005, u"VEK448TK", {"CLR;HEAD 0;IDN?"}},
      {"8T", "8T", "2.03", "VEK448T", "LEGACY", S_OK, 16, 448, 0x20003, u"VEK448T", {"CLR;HEAD 0;IDN?"}},
      {"NoFirmwareNumbers", "6TA", "X", "", nullptr, S_OK, 33, 506, 0, u"VEK506TA", {"*IDN?"}},
      // The model name is cut to 31 characters; markers are read from that.
      {"LongName", "6TA", "1.09", "VEK506TA-0123456789012345678901234567890123456789", nullptr, S_OK, 33, 506,
       0x10009, u"VEK506TA-0123456789012345678901", {"*IDN?"}},
      // No marker: type 0 is stored and the query failed, without a second attempt.
      {"UnknownScpi", "6TA", "1.09", "ZX9000", nullptr, E_IVI_ID_QUERY_FAILED, 0, 0, 0x10009, u"ZX9000", {"*IDN?"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    InstrumentOptions o;
    o.load.model = c.model;
    o.load.firmware = c.firmware;
    o.load.model_name = c.modelName;
    VirtualInstrument instrument(o);
    // The 8T and 8TK loads answer the legacy query, so remembering that dialect makes it go first
    // and spares a time-out on "*IDN?".
    if (c.remembered) RememberDialect(instrument.WideResource(), vek::com::Utf8ToUtf16(c.remembered));
    const Outcome out = Identify(instrument);
    EXPECT_EQ(out.hr, c.hr);
    EXPECT_EQ(out.model.TypeCode, c.type);
    EXPECT_EQ(out.model.ModelNumber, c.number);
    EXPECT_EQ(out.firmware, c.firmwareCode);
    EXPECT_EQ(out.name, c.name);
    EXPECT_EQ(instrument.Transcript(), c.sent);
  }
}

// These replies have too few fields or an empty one at the end, and they leave model, firmware and
// name alone, unlike a complete reply with an unknown model. SCPI is still remembered, because the
// instrument did answer that query.
TEST_F(IdentificationTest, UnparsableRepliesChangeNothing) {
  const char* replies[] = {"QUELMOR,VEK506TA,QV1\n", "\n", ",,,\n", "QUELMOR,VEK506TA,QV1,\n"};
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    VirtualInstrument instrument;
    instrument.Load().ReplaceNextReply(reply);
    const Outcome out = Identify(instrument);
    EXPECT_EQ(out.hr, E_IVI_ID_QUERY_FAILED);
    EXPECT_EQ(out.model.TypeCode, 99);
    EXPECT_EQ(out.firmware, 0xFFFFFFFFu);
    EXPECT_EQ(out.name, u"(unchanged)");
    EXPECT_EQ(Remembered(instrument.Resource()), u"SCPI");
  }
}

TEST_F(IdentificationTest, OverlongRepliesAreReadWithinBounds) {
  VirtualInstrument instrument;
  instrument.Load().InjectLongReply(100000);
  const Outcome out = Identify(instrument);
  // Either code is acceptable, since the content of the long reply is not what matters; the name
  // must still respect its limit of 31 characters.
  EXPECT_TRUE(out.hr == S_OK || out.hr == E_IVI_ID_QUERY_FAILED) << std::hex << out.hr;
  EXPECT_LE(out.name.size(), 31u);
}

TEST_F(IdentificationTest, ScpiLoadIsRememberedAsScpi) {
  VirtualInstrument instrument;
  EXPECT_EQ(Remembered(instrument.Resource()), std::nullopt);
  EXPECT_EQ(Identify(instrument).hr, S_OK);
  EXPECT_EQ(Remembered(instrument.Resource()), u"SCPI");
  EXPECT_EQ(instrument.Transcript(), Lines{"*IDN?"});
}

// A wrong memory costs one time-out and then corrects itself: the SCPI answer replaces the stored
// LEGACY.
TEST_F(IdentificationTest, RememberedLegacyGoesFirstAndATimeOutTriesScpi) {
  VirtualInstrument instrument;
  RememberDialect(instrument.WideResource(), u"LEGACY");
  const Outcome out = Identify(instrument);
  EXPECT_EQ(out.hr, S_OK);
  EXPECT_EQ(out.model.TypeCode, 33);
  EXPECT_EQ(instrument.Transcript(), (Lines{"CLR;HEAD 0;IDN?", "*IDN?"}));
  EXPECT_EQ(Remembered(instrument.Resource()), u"SCPI");
}

TEST_F(IdentificationTest, AnyOtherRememberedTextMeansLegacyFirst) {
  InstrumentOptions o;
  o.load.model = "8T";
  VirtualInstrument instrument(o);
  RememberDialect(instrument.WideResource(), u"something");
  EXPECT_EQ(Identify(instrument).hr, S_OK);
  EXPECT_EQ(instrument.Transcript(), Lines{"CLR;HEAD 0;IDN?"});
  // The unrecognised text is replaced by the proper dialect name once the legacy query has been
  // answered.
  EXPECT_EQ(Remembered(instrument.Resource()), u"LEGACY");
}

TEST_F(IdentificationTest, QueryFailedOnTheFirstAttemptStopsAndIsRemembered) {
  // A legacy reply without a model: no second attempt, even though the
  // SCPI query would not have helped either way.
  InstrumentOptions o;
  o.load.model = "8T";
  o.load.model_name = "XYZ448T";
  VirtualInstrument instrument(o);
  RememberDialect(instrument.WideResource(), u"legacy");
  const Outcome out = Identify(instrument);
  EXPECT_EQ(out.hr, E_IVI_ID_QUERY_FAILED);
  EXPECT_EQ(out.model.TypeCode, 99) << "nothing stored";
  EXPECT_EQ(instrument.Transcript(), Lines{"CLR;HEAD 0;IDN?"});
  EXPECT_EQ(Remembered(instrument.Resource()), u"LEGACY");
}

TEST_F(IdentificationTest, QueryFailedOnTheSecondAttemptIsRemembered) {
  // SCPI first times out on a legacy load; the legacy reply names no model
  // the driver knows.
  InstrumentOptions o;
  o.load.model = "8T";
  o.load.model_name = "VEK448X";
  VirtualInstrument instrument(o);
  // Nothing is remembered for this resource, so SCPI goes first and the legacy query follows its
  // time-out.
  const Outcome out = Identify(instrument);
  EXPECT_EQ(out.hr, E_IVI_ID_QUERY_FAILED);
  EXPECT_EQ(instrument.Transcript(), (Lines{"*IDN?", "CLR;HEAD 0;IDN?"}));
  EXPECT_EQ(Remembered(instrument.Resource()), u"LEGACY");
}

TEST_F(IdentificationTest, TwoTimeOutsGiveTheSecondFailureAndRememberNothing) {
  VirtualInstrument instrument;
  // Two suppressed replies cover both attempts. With no answer to either query there is no
  // evidence of a dialect, so the memory stays empty.
  instrument.Load().InjectNoReply(2);
  const Outcome out = Identify(instrument);
  EXPECT_EQ(out.hr, E_VISA_TMO);
  EXPECT_EQ(instrument.Transcript(), (Lines{"*IDN?", "CLR;HEAD 0;IDN?"}));
  EXPECT_EQ(Remembered(instrument.Resource()), std::nullopt);
}

TEST_F(IdentificationTest, SerialRetryClearsTheLineBeforeTheSecondAttempt) {
  InstrumentOptions o;
  o.serial = true;
  VirtualInstrument instrument(o);
  RememberDialect(instrument.WideResource(), u"LEGACY");
  const Outcome out = Identify(instrument);
  EXPECT_EQ(out.hr, S_OK);
  EXPECT_EQ(out.model.TypeCode, 33);
  const Lines sent = instrument.Transcript();
  // The two queries alone would make two entries; the third is at least one empty message from
  // clearing the line.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.front(), "CLR;HEAD 0;IDN?");
  EXPECT_EQ(sent.back(), "*IDN?");
  // Only the line feed of the retry lies between the two queries.
  for (std::size_t i = 1; i + 1 < sent.size(); ++i) EXPECT_EQ(sent[i], "") << i;
  EXPECT_EQ(Remembered(instrument.Resource()), u"SCPI");
}

TEST_F(IdentificationTest, IdentifyOnAClosedSessionFailsWithoutThrowing) {
  CInstrumentIo io;
  MODEL_INFO model;
  ULONG firmware = 7;
  std::u16string name;
  // Called directly, Identify reports failures by its return value: E_VISA_INV_OBJECT before the
  // session is opened, and a failed query for a dialect name it does not know. The firmware value
  // of 7 survives both.
  EXPECT_EQ(io.Identify(19200, "*IDN?", model, firmware, name, u"SCPI", false), E_VISA_INV_OBJECT);
  VirtualInstrument instrument;
  io.Open(instrument.WideResource(), 1, kOpenTimeout);
  EXPECT_EQ(io.Identify(19200, "*IDN?", model, firmware, name, u"OTHER", false), E_IVI_ID_QUERY_FAILED);
  EXPECT_EQ(firmware, 7u);
}

}  // namespace
