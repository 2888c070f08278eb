// Identification of every model in both command sets, and the replies the
// driver's session set-up parses (ratings, frame catalogue and slots).
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "vekload/virtual_load.h"

namespace vek::vekload {
namespace {

// PrintTo is found by GoogleTest through the argument type, so a failing case is reported by its
// name and not as a dump of bytes.
struct IdentityCase {
  const char* name;
  LoadConfig cfg;
  const char* query;
  const char* reply;
  friend void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }
};

// Sets the model name alone. Fields such as the serial QV000001 and the firmware 1.09 in the
// expected replies therefore come from the LoadConfig defaults.
LoadConfig Model(const char* model) {
  LoadConfig cfg;
  cfg.model = model;
  return cfg;
}

// Overrides each field the identity reply is built from. With model number 256 the 6T load answers
// VEK256T, where the default gives VEK126T.
LoadConfig Custom() {
  LoadConfig cfg = Model("6T");
  cfg.model_number = 256;
  cfg.firmware = "2.03";
  cfg.serial = "AB123456";
  cfg.maker = "OTHERCO";
  return cfg;
}

class VekloadIdentity : public ::testing::TestWithParam<IdentityCase> {};

// Execute and Identity must agree on the same text, so a change to how one of them builds the
// reply has to reach the other. For the 8T models the query line also carries CLR and HEAD 0,
// which must add nothing to the reply and queue no error.
TEST_P(VekloadIdentity, AnswersInItsDialect) {
  const IdentityCase& c = GetParam();
  VirtualLoad load(c.cfg);
  EXPECT_EQ(load.Execute(c.query), c.reply);
  EXPECT_EQ(load.Identity(), c.reply);
  EXPECT_TRUE(load.Errors().empty());
}

// The spellings "6tk" and "*idn?" check that model names and headers are matched without regard to
// case. The name field becomes the suffix of the test name, so it has to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Models, VekloadIdentity,
    ::testing::Values(IdentityCase{"T6", Model("6T"), "*IDN?", "QUELMOR,VEK126T,QV000001,1.09"},
                      IdentityCase{"T6A", Model("6TA"), "*IDN?", "QUELMOR,VEK506TA,QV000001,1.09"},
                      IdentityCase{"T6L", Model("6TL"), "*IDN?", "QUELMOR,VEK126TL,QV000001,1.09"},
                      IdentityCase{"T6K", Model("6tk"), "*IDN?", "QUELMOR,VEK256TK,QV000001,1.09"},
                      IdentityCase{"Frame", Model("VEK-Y"), "*IDN?", "QUELMOR,VEK-20Q,QV000001,1.09"},
                      IdentityCase{"T8", Model("8T"), "CLR;HEAD 0;IDN?", "VEK448T VER1.09"},
                      IdentityCase{"T8K", Model("8TK"), "CLR;HEAD 0;IDN?", "VEK448TK VER1.09"},
                      IdentityCase{"Settable", Custom(), "*idn?", "OTHERCO,VEK256T,AB123456,2.03"}),
    [](const auto& info) { return std::string(info.param.name); });

// The setters act on a load that already exists, and the next query must show the new values. The
// model field stays at VEK506TA, the default configuration's model.
TEST(VekloadIdentityFaults, MakerSerialAndFirmwareChangeAtRunTime) {
  VirtualLoad load;
  load.SetMaker("ACME");
  load.SetSerial("1234567");
  load.SetFirmware("1.2");
  EXPECT_EQ(load.Execute("*IDN?"), "ACME,VEK506TA,1234567,1.2");
}

// A model_name replaces the whole model field of the reply, with no number or suffix worked into
// it.
TEST(VekloadIdentityFaults, ModelNameWithoutMarker) {
  LoadConfig cfg;
  cfg.model_name = "XYZ100";
  VirtualLoad load(cfg);
  EXPECT_EQ(load.Execute("*IDN?"), "QUELMOR,XYZ100,QV000001,1.09");
}

TEST(VekloadIdentityFaults, EachDialectIgnoresTheOthersQuery) {
  VirtualLoad scpi;
  EXPECT_EQ(scpi.Execute("CLR;HEAD 0;IDN?"), "");
  // An assertion that stops the test, because front() on an empty list is undefined.
  ASSERT_FALSE(scpi.Errors().empty());
  EXPECT_EQ(scpi.Errors().front().first, -113);

  // The legacy load stays silent as well, but reports through ERR?. Reading takes the entry out of
  // the queue, so the second query gives 0.
  VirtualLoad legacy(Model("8T"));
  EXPECT_EQ(legacy.Execute("*IDN?"), "");
  EXPECT_EQ(legacy.Execute("ERR?"), "1");
  EXPECT_EQ(legacy.Execute("ERR?"), "0");
}

// The constructor itself throws, so no load with an unknown model can exist.
TEST(VekloadIdentityFaults, UnknownModelIsRefused) {
  EXPECT_THROW(VirtualLoad(Model("9X")), std::invalid_argument);
}

// The single-channel ratings query as the driver sends it; each field is
// checked the way the driver splits it.
TEST(VekloadRatings, SingleChannelRatingsReply) {
  VirtualLoad load;
  // Four queries in one message give four replies joined by semicolons. The commas belong to the
  // last reply, so splitting at semicolons has to come first.
  EXPECT_EQ(load.Execute(":CURR:RANG?;:CURR:SLEW? MAX;:FUNC:SST? MAX;:SYST:FORM?"),
            "HIGH;2.50000;0.10000;MAST,1,0,138.60,693.00,150,92.4000");
  // The low range divides the slew limit by 100: 2.5 becomes 0.025.
  load.Execute("CURR:RANG LOW");
  EXPECT_EQ(load.Execute(":CURR:RANG?;:CURR:SLEW? MAX"), "LOW;0.02500");
}

// The ratings come back with 5 percent added, apart from the voltage: 10 A reads 10.50, 100 W
// reads 105.00, 4 S reads 4.2000 and 80 V stays 80. The form reply gives the current of one unit
// beside the boost count, while CURR? MAX counts both units: 2 x 10.50 = 21.
TEST(VekloadRatings, BoostAndRatingsAreSettable) {
  LoadConfig cfg;
  cfg.boost = 2;
  cfg.ratings.current = 10;
  cfg.ratings.power = 100;
  cfg.ratings.voltage = 80;
  cfg.ratings.conductance = 4;
  VirtualLoad load(cfg);
  EXPECT_EQ(load.Execute("SYST:FORM?"), "MAST,2,0,10.50,105.00,80,4.2000");
  // Two units carry twice the current.
  EXPECT_EQ(load.Execute("CURR? MAX"), "21.00000");

  // A ready-made reply is sent as it stands. The boost of 2 is still set in cfg, yet the second
  // field reads 1.
  cfg.ratings_reply = "MAST,1,0,1,2,3";
  VirtualLoad raw(cfg);
  EXPECT_EQ(raw.Execute("SYST:FORM?"), "MAST,1,0,1,2,3");
}

TEST(VekloadRatings, FrameCatalogueAndSlots) {
  VirtualLoad load(Model("VEK-Y"));
  // Slot 2 is a slave, so it is missing from the catalogue and has no channel number of its own.
  EXPECT_EQ(load.Execute("INST:CAT?"), "1,3");
  const std::string form = load.Execute("SYST:FORM?");
  EXPECT_EQ(form, "\"SLOT1:60Y MAST,SLOT2:60Y SLAV,SLOT3:110Y MAST\"");

  // Split the way the driver does: one quoted list of comma-separated fields.
  char f[5][32] = {};
  // Each field ends at a comma or at the closing quote. After the third field the quote stands
  // where the format wants a comma, so sscanf stops and returns 3. The width 31 leaves room for
  // the terminating null in 32 bytes.
  const int fields = std::sscanf(form.c_str(), "\"%31[^,\"],%31[^,\"],%31[^,\"],%31[^,\"],%31[^,\"]", f[0], f[1],
                                 f[2], f[3], f[4]);
  ASSERT_EQ(fields, 3);
  int slot = 0, number = 0;
  char suffix[32] = {}, role[32] = {};
  // SLOT2:60Y SLAV splits into 2, 60, Y and SLAV; the suffix ends at the space.
  ASSERT_EQ(std::sscanf(f[1], "SLOT%d:%d%31[^ ]%31s", &slot, &number, suffix, role), 4);
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(number, 60);
  EXPECT_STREQ(role, "SLAV");
  EXPECT_EQ(load.ChannelNumbers(), (std::vector<int>{1, 3}));
}

TEST(VekloadRatings, FrameSlotsAreSettable) {
  LoadConfig cfg = Model("VEK-Y");
  // Slot 2 is a slave beside the master in slot 1, so the two form one channel. Slot 4 is a master
  // and appears in the catalogue under its own number.
  cfg.slots = {{1, 110, "MAST"}, {2, 110, "SLAV"}, {4, 60, "MAST"}};
  VirtualLoad load(cfg);
  EXPECT_EQ(load.Execute("INST:CAT?"), "1,4");
  // Two 110 units: 30 A each, times 1.05.
  EXPECT_EQ(load.Execute("CURR? MAX"), "63.00000");
}

TEST(VekloadRatings, SerialResyncReplyEndsInZero) {
  VirtualLoad load(Model("VEK-Y"));
  const std::string version = load.Execute("SYST:VERS?");
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(version.back(), '0');
}

}  // namespace
}  // namespace vek::vekload
