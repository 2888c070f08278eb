// Typed attribute access: each identifier reaches its driver property (the
// load receives its command and the value reads back), the inherent rows and
// constants, and the type, access and buffer rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "support/ivic_fixture.h"

namespace {
using namespace vek::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AttributeTest : public IvicTest {};

// One channel property: the value to write and the exact message the load must receive for it,
// with five decimals.
struct RealRow {
  ViAttr id;
  ViReal64 value;
  const char* command;
};

// Checks each row in both directions: the written value must arrive as the expected command, and
// reading it must give the same number. Caching is off so that the read asks the load instead of
// returning a remembered value.
TEST_F(AttributeTest, RealAttributesSetAndReadTheirChannelProperty) {
  Open("6T", "Cache=false");
  const RealRow rows[] = {
      {QUVEK_ATTR_CURRENT_LIMIT, 1.5, "CURR 1.50000"},
      {QUVEK_ATTR_OCP, 2.25, "CURR:PROT 2.25000"},
      {QUVEK_ATTR_POWER_LIMIT, 40, "POW 40.00000"},
      {QUVEK_ATTR_OPP, 45.5, "POW:PROT 45.50000"},
      {QUVEK_ATTR_VOLTAGE_LEVEL, 12.125, "VOLT 12.12500"},
      {QUVEK_ATTR_UVP, 3.5, "VOLT:PROT:UND 3.50000"},
      {QUVEK_ATTR_CONDUCTANCE, 0.5, "COND 0.50000"},
      {QUVEK_ATTR_SLEW_RATE, 0.75, "CURR:SLEW 0.75000"},
      {QUVEK_ATTR_SOFT_START_TIME, 0.05, "FUNC:SST 0.05000"},
  };
  char channel[] = "CH1";
  for (const RealRow& row : rows) {
    SCOPED_TRACE(row.command);
    ASSERT_EQ(quvek_SetAttributeViReal64(vi_, channel, row.id, row.value), VI_SUCCESS) << LastError(vi_).description;
    // ElementsAre demands exactly one message, so a set that sent an extra query or command would
    // fail here.
    EXPECT_THAT(Sent(1), ElementsAre(row.command));
    ViReal64 back = -1;
    ASSERT_EQ(quvek_GetAttributeViReal64(vi_, channel, row.id, &back), VI_SUCCESS);
    // The values have at most three decimals, so the five sent lose nothing: 12.125 travels as
    // 12.12500 and comes back equal.
    EXPECT_DOUBLE_EQ(back, row.value);
    // Takes the query sent by the read out of the way; otherwise it would show up beside the next
    // row's command.
    Sent(1);
  }
}

struct IntRow {
  ViAttr id;
  ViInt32 value;
  const char* command;
};

// The C interface passes enumerations as plain integers while the load gets their mnemonics:
// QUVEK_VAL_RANGE_MEDIUM must arrive as MED and read back as the same constant. A null channel
// name is accepted here, unlike the explicit CH1 used for the real attributes.
TEST_F(AttributeTest, IntegerAttributesPassEnumerationsAsTheirNumbers) {
  Open("6T", "Cache=false");
  const IntRow rows[] = {
      {QUVEK_ATTR_CURRENT_RANGE, QUVEK_VAL_RANGE_MEDIUM, "CURR:RANG MED"},
      {QUVEK_ATTR_VOLTAGE_RANGE, QUVEK_VAL_RANGE_LOW, "VOLT:RANG LOW"},
      {QUVEK_ATTR_OCP_BEHAVIOR, QUVEK_VAL_PROTECTION_LIMIT, "CURR:PROT:ACT LIM"},
      {QUVEK_ATTR_OPP_BEHAVIOR, QUVEK_VAL_PROTECTION_TRIP, "POW:PROT:ACT TRIP"},
  };
  for (const IntRow& row : rows) {
    SCOPED_TRACE(row.command);
    ASSERT_EQ(quvek_SetAttributeViInt32(vi_, nullptr, row.id, row.value), VI_SUCCESS) << LastError(vi_).description;
    EXPECT_THAT(Sent(1), ElementsAre(row.command));
    ViInt32 back = -1;
    ASSERT_EQ(quvek_GetAttributeViInt32(vi_, nullptr, row.id, &back), VI_SUCCESS);
    EXPECT_EQ(back, row.value);
    Sent(1);
  }
  // The model type is read-only, so it is checked apart from the rows that are written first.
  ViInt32 model = 0;
  ASSERT_EQ(quvek_GetAttributeViInt32(vi_, nullptr, QUVEK_ATTR_MODEL_TYPE, &model), VI_SUCCESS);
  EXPECT_EQ(model, QUVEK_VAL_MODEL_TYPE_6T);
}

TEST_F(AttributeTest, BooleanAttributesReadAsOneOrZero) {
  Open("6T");
  const std::pair<ViAttr, const char*> rows[] = {
      {QUVEK_ATTR_INPUT_ENABLED, "INP"},
      {QUVEK_ATTR_SHORT_ENABLED, "INP:SHOR"},
      {QUVEK_ATTR_TRIGGERED_INPUT_ENABLED, "INP:TRIG"},
      {QUVEK_ATTR_UVP_ENABLED, "VOLT:PROT:STAT"},
      {QUVEK_ATTR_COUNT_TIME_ENABLED, "FUNC:CTIM"},
  };
  for (const auto& [id, command] : rows) {
    // On is written before off, so both states are seen for each attribute: INP 1, then INP 0.
    for (ViBoolean in : {ViBoolean{1}, ViBoolean{0}}) {
      SCOPED_TRACE(std::string(command) + " " + std::to_string(in));
      ASSERT_EQ(quvek_SetAttributeViBoolean(vi_, nullptr, id, in), VI_SUCCESS) << LastError(vi_).description;
      EXPECT_THAT(Sent(1), ElementsAre(std::string(command) + " " + std::to_string(in)));
      // 7 is neither boolean value, so a getter that reports success without writing its result is
      // caught.
      ViBoolean back = 7;
      ASSERT_EQ(quvek_GetAttributeViBoolean(vi_, nullptr, id, &back), VI_SUCCESS);
      EXPECT_EQ(back, in);
      Sent(1);
    }
  }
}

TEST_F(AttributeTest, InherentAttributesReachTheDriversOperationAndIdentity) {
  Open("6TA", "Simulate=false");
  ViBoolean flag = 7;
  ASSERT_EQ(quvek_GetAttributeViBoolean(vi_, nullptr, IVI_ATTR_SIMULATE, &flag), VI_SUCCESS);
  EXPECT_EQ(flag, VI_FALSE);
  ASSERT_EQ(quvek_GetAttributeViBoolean(vi_, nullptr, IVI_ATTR_CACHE, &flag), VI_SUCCESS);
  EXPECT_EQ(flag, VI_TRUE);
  // Reading the flag again after the write shows that the attribute changes the driver's setting
  // and is not a fixed answer.
  ASSERT_EQ(quvek_SetAttributeViBoolean(vi_, nullptr, IVI_ATTR_CACHE, VI_FALSE), VI_SUCCESS);
  ASSERT_EQ(quvek_GetAttributeViBoolean(vi_, nullptr, IVI_ATTR_CACHE, &flag), VI_SUCCESS);
  EXPECT_EQ(flag, VI_FALSE);

  struct Constant {
    ViAttr id;
    ViInt32 value;
  };
  // Two of the expected constants are 0, so the result starts at -1 to tell a written zero from an
  // untouched variable.
  for (const Constant& c : {Constant{IVI_ATTR_CHANNEL_COUNT, 1},
                            Constant{IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, 0},
                            Constant{IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, 0}}) {
    ViInt32 value = -1;
    EXPECT_EQ(quvek_GetAttributeViInt32(vi_, nullptr, c.id, &value), VI_SUCCESS);
    EXPECT_EQ(value, c.value) << c.id;
  }

  char text[256];
  ASSERT_EQ(quvek_GetAttributeViString(vi_, nullptr, IVI_ATTR_IO_RESOURCE_DESCRIPTOR, sizeof text, text), VI_SUCCESS);
  EXPECT_EQ(text, Resource());
  ASSERT_EQ(quvek_GetAttributeViString(vi_, nullptr, IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, sizeof text, text),
            VI_SUCCESS);
  EXPECT_STREQ(text, "1.09");
  ASSERT_EQ(quvek_GetAttributeViString(vi_, nullptr, IVI_ATTR_INSTRUMENT_MODEL, sizeof text, text), VI_SUCCESS);
  EXPECT_THAT(text, ::testing::HasSubstr("6TA"));
  ASSERT_EQ(quvek_GetAttributeViString(vi_, nullptr, IVI_ATTR_SPECIFIC_DRIVER_PREFIX, sizeof text, text), VI_SUCCESS);
  EXPECT_STREQ(text, "quvek");
}

// The size counts the terminating null: with size 3, "quvek" is cut to "qu" plus the null, and the
// call still returns VI_SUCCESS. The buffer is filled with X so that a write past the given size
// shows at text[3].
TEST_F(AttributeTest, StringsAreCutToTheCallersSize) {
  Open();
  char text[8];
  std::memset(text, 'X', sizeof text);
  ASSERT_EQ(quvek_GetAttributeViString(vi_, nullptr, IVI_ATTR_SPECIFIC_DRIVER_PREFIX, 3, text), VI_SUCCESS);
  EXPECT_STREQ(text, "qu");
  EXPECT_EQ(text[3], 'X');
  std::memset(text, 'X', sizeof text);
  ASSERT_EQ(quvek_GetAttributeViString(vi_, nullptr, IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, 3, text), VI_SUCCESS);
  EXPECT_STREQ(text, "1.");
  EXPECT_EQ(text[3], 'X');
  std::memset(text, 'X', sizeof text);
  // With size 0 not even a terminator may be written, so the first X has to survive.
  EXPECT_EQ(quvek_GetAttributeViString(vi_, nullptr, IVI_ATTR_INSTRUMENT_MODEL, 0, text), VI_SUCCESS);
  EXPECT_EQ(text[0], 'X') << "size 0 receives nothing";
}

// Each call uses an unassigned identifier, the wrong type for a known attribute, or a write to a
// read-only one. They must share one status, and the checks after the loop make sure that a
// refusal neither reaches the load nor leaves a recorded error.
TEST_F(AttributeTest, TypeAndAccessErrorsAreInvalidAttribute) {
  Open();
  ViInt32 i32 = 0;
  ViReal64 r = 0;
  ViBoolean b = 0;
  ViSession s = 0;
  char text[64];
  // The lambdas capture the locals by reference and run only in the loop below, so one set of
  // result variables serves the whole table.
  const std::vector<std::pair<const char*, std::function<ViStatus()>>> calls = {
      {"unassigned 1150003", [&] { return quvek_GetAttributeViInt32(vi_, nullptr, 1150003, &i32); }},
      {"real read as integer", [&] { return quvek_GetAttributeViInt32(vi_, nullptr, QUVEK_ATTR_CURRENT_LIMIT, &i32); }},
      {"integer read as real", [&] { return quvek_GetAttributeViReal64(vi_, nullptr, QUVEK_ATTR_FUNCTION, &r); }},
      {"boolean read as real", [&] { return quvek_GetAttributeViReal64(vi_, nullptr, IVI_ATTR_CACHE, &r); }},
      {"integer read as boolean", [&] { return quvek_GetAttributeViBoolean(vi_, nullptr, QUVEK_ATTR_FUNCTION, &b); }},
      {"model type written", [&] { return quvek_SetAttributeViInt32(vi_, nullptr, QUVEK_ATTR_MODEL_TYPE, 33); }},
      {"channel count written", [&] { return quvek_SetAttributeViInt32(vi_, nullptr, IVI_ATTR_CHANNEL_COUNT, 2); }},
      {"real written as integer", [&] { return quvek_SetAttributeViInt32(vi_, nullptr, QUVEK_ATTR_OCP, 2); }},
      {"integer written as real", [&] { return quvek_SetAttributeViReal64(vi_, nullptr, QUVEK_ATTR_RESPONSE, 2); }},
      {"string written as boolean",
       [&] { return quvek_SetAttributeViBoolean(vi_, nullptr, IVI_ATTR_DRIVER_SETUP, 1); }},
      {"channel attribute read as string",
       [&] { return quvek_GetAttributeViString(vi_, nullptr, QUVEK_ATTR_FUNCTION, sizeof text, text); }},
      {"unknown string", [&] { return quvek_GetAttributeViString(vi_, nullptr, 42, sizeof text, text); }},
      {"string written", [&] { return quvek_SetAttributeViString(vi_, nullptr, IVI_ATTR_LOGICAL_NAME, text); }},
      {"session written", [&] { return quvek_SetAttributeViSession(vi_, nullptr, IVI_ATTR_CACHE, 1); }},
      {"session read", [&] { return quvek_GetAttributeViSession(vi_, nullptr, IVI_ATTR_CACHE, &s); }},
  };
  // The buffer is given content before the loop because the string write passes it as input.
  std::strcpy(text, "x");
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), IVI_ERROR_INVALID_ATTRIBUTE) << name;
  EXPECT_EQ(MessageOf(IVI_ERROR_INVALID_ATTRIBUTE), "IVI_ERROR_INVALID_ATTRIBUTE: Attribute ID not recognized.");
  EXPECT_THAT(instrument_->Transcript(), IsEmpty());
  EXPECT_EQ(LastError(vi_).code, VI_SUCCESS) << "refusals are not recorded";
}

// Shows which check comes first on a handle that is no longer open. The driver prefix needs no
// session and still succeeds, an unknown identifier is refused as such, and an attribute that
// needs the driver reports VI_ERROR_INV_OBJECT.
TEST_F(AttributeTest, ClosedHandleFailsDriverRowsButNotTheConstantPrefix) {
  Open();
  const ViSession closed = vi_;
  // The fixture's handle is cleared before the close, so the fixture does not keep a handle this
  // test has already closed.
  vi_ = 0;
  ASSERT_EQ(quvek_close(closed), VI_SUCCESS);
  char text[16];
  EXPECT_EQ(quvek_GetAttributeViString(closed, nullptr, IVI_ATTR_SPECIFIC_DRIVER_PREFIX, sizeof text, text),
            VI_SUCCESS);
  EXPECT_STREQ(text, "quvek");
  EXPECT_EQ(quvek_GetAttributeViString(closed, nullptr, 42, sizeof text, text), IVI_ERROR_INVALID_ATTRIBUTE);
  EXPECT_EQ(quvek_GetAttributeViString(closed, nullptr, IVI_ATTR_INSTRUMENT_MODEL, sizeof text, text),
            VI_ERROR_INV_OBJECT);
  // The session getter refuses the identifier even on a closed handle, while the setter reports
  // the invalid handle 0 first. On an open session both give IVI_ERROR_INVALID_ATTRIBUTE, as the
  // test above shows.
  ViSession s = 0;
  EXPECT_EQ(quvek_GetAttributeViSession(closed, nullptr, 1, &s), IVI_ERROR_INVALID_ATTRIBUTE);
  EXPECT_EQ(quvek_SetAttributeViSession(0, nullptr, 1, 1), VI_ERROR_INV_OBJECT);
}

// The counterpart of the refusals above: the identifier and type are right, but the driver rejects
// the value 1e6 with range checking on. Such an error is recorded for the session, together with a
// text.
TEST_F(AttributeTest, DriverRefusalIsRecordedWithItsDescription) {
  Open("6TA", "RangeCheck=true");
  EXPECT_EQ(quvek_SetAttributeViReal64(vi_, nullptr, QUVEK_ATTR_CURRENT_LIMIT, 1e6), IVI_ERROR_INVALID_VALUE);
  // Copied before the next failing call, which may record an error of its own.
  const RecordedError error = LastError(vi_);
  EXPECT_EQ(error.code, IVI_ERROR_INVALID_VALUE);
  EXPECT_FALSE(error.description.empty());
  // The driver has a single channel, so CH7 cannot exist.
  char unknown[] = "CH7";
  ViReal64 r = 0;
  EXPECT_EQ(quvek_GetAttributeViReal64(vi_, unknown, QUVEK_ATTR_CURRENT_LIMIT, &r), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
}

}  // namespace
