/*
 * Checks how a model record yields its ratings, without any instrument. Legacy and frame types
 * take them from tables and the unit count, while type 33 has none until ParseRatingsReply fills
 * the record from a reply. NaN stands for a rating that is not known. The simulated model and the
 * lookup of traits by type code are checked on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/model_info.h"
#include "framework/model_traits.h"

namespace {

MODEL_INFO Record(LONG type, LONG number, LONG units = 1) {
  // Declared without values, so InitModelInfo has to run before the type and unit count are set.
  MODEL_INFO m;
  InitModelInfo(m);
  SetModelType(m, type, number);
  SetUnitCount(m, units);
  return m;
}

struct RatingCase {
  const char* name;
  LONG type, number, units;
  double current, power, conductance, voltage, slewMin, slewMax, softStart;
};

class Ratings : public ::testing::TestWithParam<RatingCase> {};

void ExpectRating(double expected, double actual, const char* what) {
  // NaN never compares equal, not even to itself, so an expected NaN needs its own check.
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual)) << what << " " << actual;
  else
    EXPECT_DOUBLE_EQ(expected, actual) << what;
}

TEST_P(Ratings, FollowTheTablesAndTheUnitCount) {
  const auto& c = GetParam();
  // An unlisted number of a known type gives 0 for current, power and conductance but keeps the
  // voltage, as 8TKUnknownModel shows with 500.
  const MODEL_INFO m = Record(c.type, c.number, c.units);
  ExpectRating(c.current, GetCurrentRating(m), "current");
  ExpectRating(c.power, GetPowerRating(m), "power");
  ExpectRating(c.conductance, GetConductanceRating(m), "conductance");
  ExpectRating(c.voltage, GetVoltageRating(m), "voltage");
  ExpectRating(c.slewMin, GetSlewRateMin(m), "slew min");
  ExpectRating(c.slewMax, GetSlewRateMax(m), "slew max");
  ExpectRating(c.softStart, GetSoftStartMax(m), "soft start");
  EXPECT_EQ(GetRatingMin(m), 0);
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The case names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Ratings,
    ::testing::Values(RatingCase{"8T448x2", 16, 448, 2, 240, 1200, 80, 120, NaN, NaN, NaN},
                      RatingCase{"8T118", 16, 118, 1, 30, 150, 10, 120, NaN, NaN, NaN},
                      RatingCase{"8TK748", 17, 748, 1, 50, 1000, 4.17, 500, NaN, NaN, NaN},
                      RatingCase{"8TKUnknownModel", 17, 500, 1, 0, 0, 0, 500, NaN, NaN, NaN},
                      RatingCase{"Frame110x2", 34, 110, 2, 60, 300, 40, 150, 0, 4.8, 0.3},
                      RatingCase{"Frame60", 34, 60, 1, 15, 75, 10, 150, 0, 1.2, 0.3},
                      RatingCase{"ScpiNotYetRead", 33, 506, 1, NaN, NaN, NaN, NaN, 0, NaN, NaN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RatingsReply, FullReplyDividesTheMarginAndScalesTheSlewRate) {
  // Current, power and conductance arrive 5 percent high: 138.6 / 1.05 = 132, 693 / 1.05 = 660 and
  // 92.4 / 1.05 = 88, while the voltage is taken as it is. The range word scales the slew rate of
  // 2.5 by 1 for HIGH, 10 for MED and 100 for LOW. The line end is optional.
  struct Case {
    const char* reply;
    double slewMax;
  } cases[] = {
      {"HIGH;2.5;0.1;MAST,1,0,138.6,693,150,92.4\n", 2.5},
      {"LOW;2.5;0.1;MAST,1,0,138.6,693,150,92.4\n", 250},
      {"MED;2.5;0.1;MAST,1,0,138.6,693,150,92.4", 25},
  };
  for (const auto& c : cases) {
    MODEL_INFO m = Record(33, 506);
    EXPECT_EQ(ParseRatingsReply(m, c.reply), 10) << c.reply;
    EXPECT_NEAR(GetCurrentRating(m), 132, 1e-9);
    EXPECT_NEAR(GetPowerRating(m), 660, 1e-9);
    EXPECT_NEAR(GetConductanceRating(m), 88, 1e-9);
    EXPECT_DOUBLE_EQ(GetVoltageRating(m), 150);
    EXPECT_DOUBLE_EQ(GetSlewRateMax(m), c.slewMax) << c.reply;
    EXPECT_DOUBLE_EQ(GetSoftStartMax(m), 0.1);
  }
}

TEST(RatingsReply, APartialOrMalformedReplyCommitsNothing) {
  // The result counts the fields read before the first bad or absent one, and only all 10 fill the
  // record. The nan is the third field, so 2 are read; 99999999999 does not fit a LONG as the
  // fifth, so 4; 1e999 overflows a double as the seventh, so 6. The first field takes any word,
  // hence 1 for "garbage".
  struct Case {
    const char* reply;
    int fields;
  } cases[] = {
      {"HIGH;2.5;0.1;MAST,2,0,138.6", 7},
      {"HIGH;2.5;0.1;MAST,2,0,138.6,693,150", 9},
      {"HIGH;2.5;nan;MAST,2,0,138.6,693,150,92.4", 2},
      {"HIGH;2.5;0.1;MAST,99999999999,0,138.6,693,150,92.4", 4},
      {"HIGH;2.5;0.1;MAST,2,0,1e999,693,150,92.4", 6},
      {"", 0},
      {"garbage", 1},
  };
  for (const auto& c : cases) {
    MODEL_INFO m = Record(33, 506);
    EXPECT_EQ(ParseRatingsReply(m, c.reply), c.fields) << c.reply;
    // Some of these replies carry 2 units, so a count still at 1 shows that fields already read
    // were not stored.
    EXPECT_EQ(GetUnitCount(m), 1) << c.reply;
    EXPECT_TRUE(std::isnan(m.Current) && std::isnan(m.Power) && std::isnan(m.SlewRateMax) &&
                std::isnan(m.SoftStartMax))
        << c.reply;
  }
}

TEST(RatingsReply, OtherModelTypesAreNotRead) {
  for (LONG type : {16, 17, 34}) {
    MODEL_INFO m = Record(type, 448);
    EXPECT_EQ(ParseRatingsReply(m, "HIGH;2.5;0.1;MAST,1,0,138.6,693,150,92.4"), 0);
    EXPECT_TRUE(std::isnan(m.Current));
  }
  // Type 0 is read like a SCPI model, unlike the three types above.
  MODEL_INFO unknown = Record(0, 0);
  EXPECT_EQ(ParseRatingsReply(unknown, "HIGH;2.5;0.1;MAST,1,0,138.6,693,150,92.4"), 10);
}

TEST(SimulatedModel, Is6TA506WithItsRatings) {
  // Over a record that a real instrument filled before.
  MODEL_INFO m = Record(36, 256);
  // Two units and ratings unlike the simulated ones, so that a value left behind would show.
  ASSERT_EQ(ParseRatingsReply(m, "LOW;2.5;0.1;MAST,2,0,10,20,30,40"), 10);
  InitSimulatedModel(m);
  EXPECT_EQ(GetUnitCount(m), 1);
  EXPECT_EQ(m.TypeCode, 33);
  EXPECT_EQ(m.ModelNumber, 506);
  EXPECT_NEAR(GetCurrentRating(m), 132, 1e-9);
  EXPECT_NEAR(GetPowerRating(m), 660, 1e-9);
  EXPECT_NEAR(GetConductanceRating(m), 88, 1e-9);
  EXPECT_DOUBLE_EQ(GetVoltageRating(m), 150);
  // The reply had set these to 250 and 0.1; the simulated model has to clear them, not just leave
  // them alone.
  EXPECT_TRUE(std::isnan(GetSlewRateMax(m)));
  EXPECT_TRUE(std::isnan(GetSoftStartMax(m)));
}

// The row found by index against the codes of the models: every code from
// below zero to past the index's bound gets its own model's row or the row
// of no model.
TEST(ModelTraits, EveryCodeGetsItsModelsRowOrNone) {
  // A new model type has to be added here too, or the loop expects its code to have no row.
  const std::vector<LONG> models = {kModelTypeUnknown, kModelType8T, kModelType8TK, kModelType6T,
                                    kModelType6TA,     kModelType0Y, kModelType6TL, kModelType6TK};
  for (LONG code = -300; code <= 300; ++code) {
    const MODEL_TRAITS& row = TraitsOf(code);
    if (std::find(models.begin(), models.end(), code) != models.end()) {
      EXPECT_EQ(row.TypeCode, code);
      EXPECT_NE(row.Commands, CommandSet::kNone) << code;
    } else {
      // The row of no model carries -1 whatever code was asked for, so callers cannot read the
      // code back from it.
      EXPECT_EQ(row.TypeCode, -1) << code;
      EXPECT_EQ(row.Commands, CommandSet::kNone) << code;
    }
  }
  // The extremes of LONG check that the bound holds far outside the index as well. The smallest is
  // written as a difference because 2147483648 does not fit a LONG.
  for (LONG code : {LONG{-2147483647 - 1}, LONG{2147483647}}) EXPECT_EQ(TraitsOf(code).Commands, CommandSet::kNone);
  EXPECT_TRUE(IsLegacyModel(kModelType8TK));
  EXPECT_TRUE(IsFrameModel(kModelType0Y));
  EXPECT_TRUE(IsScpiModel(kModelType6TA));
}

}  // namespace
