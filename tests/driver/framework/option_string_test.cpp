/*
 * Runs the driver session's two option readers over tables of input. The first table gives an
 * option string, the result code and the whole record expected afterwards; each case parses into a
 * fresh record, so a flag changed by mistake shows up even in a case about another option. A
 * second test parses into a record that already differs from the defaults, to show that options
 * not named keep what they held. The last one searches a DriverSetup text for a sub-option and its
 * value in parentheses.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "framework/driver_session.h"

namespace {

// The defaulted arguments are the record's own defaults: RangeCheck and Cache on, the rest off, no
// DriverSetup. A case that gives only a string and a code therefore also claims that the parse
// changed nothing.
struct OptionCase {
  // The option string, the parser's code and what the record holds afterwards.
  OptionCase(std::u16string o, HRESULT e, bool rc = true, bool qis = false, bool c = true, bool s = false,
             bool rco = false, bool ic = false, std::optional<std::u16string> ds = std::nullopt)
      : options(std::move(o)), expected(e), rangeCheck(rc), queryInstrStatus(qis), cache(c), simulate(s),
        recordCoercions(rco), interchangeCheck(ic), driverSetup(std::move(ds)) {}
  std::u16string options;
  HRESULT expected;
  bool rangeCheck, queryInstrStatus, cache, simulate, recordCoercions, interchangeCheck;
  std::optional<std::u16string> driverSetup;
};

// Each token is 8 characters and ends in a comma, so the result can be put after another option or
// stand alone. The comma at the end adds no token: Tokens(16) is accepted although an empty piece
// follows the sixteenth.
std::u16string Tokens(int n) {
  std::u16string s;
  for (int i = 0; i < n; ++i) s += u"Cache=1,";
  return s;
}

TEST(OptionString, GrammarAndCodes) {
  // Runs of separators count as one and leading ones are skipped. So "Cache==0" reads as Cache and
  // 0, "Cache=0=1" takes the 0, and "=1" leaves "1" as a name without a value. In "  =1" the
  // blanks are the name, which is empty once trimmed, hence the other code.
  const OptionCase cases[] = {
      {u"", S_OK},
      {u"Simulate=True, RangeCheck = 0", S_OK, false, false, true, true},
      {u"simulate=vi_true", S_OK, true, false, true, true},
      {u"QUERYINSTRSTATUS=VI_TRUE,RecordCoercions=1,InterchangeCheck=true,Cache=vi_false", S_OK, true, true, false,
       false, true, true},
      {u",,Cache==0,,", S_OK, true, false, false},
      {u"Cache=0=1", S_OK, true, false, false},
      {u"DriverSetup=Boost(2)", S_OK, true, false, true, false, false, false, u"Boost(2)"},
      {u"Simulate=true,DriverSetup=boost(2)", S_OK, true, false, true, true, false, false, u"boost(2)"},
      {u"DriverSetup=boost(2),Cache=false", S_OK, true, false, false, false, false, false, u"boost(2)"},
      {u"driversetup = Model X ,cache=0", S_OK, true, false, false, false, false, false, u"Model X"},
      {u"DriverSetup=boost(2),x", E_IVI_MISSING_OPTION_VALUE},
      {u"Cache", E_IVI_MISSING_OPTION_VALUE},
      {u"=", E_IVI_MISSING_OPTION_NAME},
      {u"==,Cache=0", E_IVI_MISSING_OPTION_NAME},
      {u"=1", E_IVI_MISSING_OPTION_VALUE},
      {u"  =1", E_IVI_MISSING_OPTION_NAME},
      {u"Cache=  ", E_IVI_MISSING_OPTION_VALUE},
      {u"Speed=1", E_IVI_BAD_OPTION_NAME},
      {u"Cache=yes", E_IVI_BAD_OPTION_VALUE},
      // Earlier tokens stay applied when a later one fails.
      {u"RangeCheck=false,Bogus=1", E_IVI_BAD_OPTION_NAME, false},
      // Every token is split and checked before any is applied.
      {u"RangeCheck=false,Cache", E_IVI_MISSING_OPTION_VALUE},
      // At most 16 tokens, and a value of at most 255 characters.
      {Tokens(16), S_OK},
      {Tokens(17), E_IVI_BAD_OPTION_VALUE},
      {u"RangeCheck=0," + Tokens(16), E_IVI_BAD_OPTION_VALUE},
      {u"DriverSetup=" + std::u16string(255, u'x'), S_OK, true, false, true, false, false, false,
       std::u16string(255, u'x')},
      {u"DriverSetup=" + std::u16string(256, u'x'), E_IVI_BAD_OPTION_VALUE},
      {u"Cache=" + std::u16string(4000, u'1'), E_IVI_BAD_OPTION_VALUE},
  };
  for (const auto& c : cases) {
    // The cut at 60 characters keeps the 4000-character case from flooding a failure message.
    // Copying char16_t into char loses nothing here because the inputs are ASCII.
    const std::string label(c.options.begin(), c.options.begin() + std::min<std::size_t>(c.options.size(), 60));
    DRIVER_OPTIONS o;
    EXPECT_EQ(CDriverSession::ParseOptionString(c.options, o), c.expected) << label;
    // The fields are compared after failed parses too, since what a failure leaves in the record
    // is part of what the table states.
    EXPECT_EQ(o.RangeCheck, c.rangeCheck) << label;
    EXPECT_EQ(o.QueryInstrStatus, c.queryInstrStatus) << label;
    EXPECT_EQ(o.Cache, c.cache) << label;
    EXPECT_EQ(o.Simulate, c.simulate) << label;
    EXPECT_EQ(o.RecordCoercions, c.recordCoercions) << label;
    EXPECT_EQ(o.InterchangeCheck, c.interchangeCheck) << label;
    EXPECT_EQ(o.DriverSetup, c.driverSetup) << label;
  }
}

// The parse does not reset the record first: Cache and DriverSetup survive a string that names
// only Simulate. Going back to the defaults takes a call to SetDefaults, which also drops the
// DriverSetup text.
TEST(OptionString, LaysOverTheRecordItIsGiven) {
  DRIVER_OPTIONS o;
  o.Cache = false;
  o.DriverSetup = u"Boost(4)";
  EXPECT_EQ(CDriverSession::ParseOptionString(u"Simulate=1", o), S_OK);
  EXPECT_FALSE(o.Cache);
  EXPECT_TRUE(o.Simulate);
  EXPECT_EQ(o.DriverSetup, u"Boost(4)");
  o.SetDefaults();
  EXPECT_TRUE(o.Cache);
  EXPECT_FALSE(o.DriverSetup.has_value());
}

// A search that ignores case returns the value in upper case, "ab" as "AB", while a case-sensitive
// one returns it as written. The parenthesis must follow the name directly, its closing partner
// may be absent, and empty parentheses count as not found.
TEST(DriverSetupOption, FindsTheSubOptionAsAWholeWord) {
  struct Case {
    std::u16string setup;
    std::u16string name;
    bool caseSensitive;
    std::optional<std::u16string> value;
  } cases[] = {
      {u"Boost(3)", u"boost", false, u"3"},
      {u"boost(ab)", u"BOOST", false, u"AB"},
      {u"Boost(ab)", u"Boost", true, u"ab"},
      {u"Boost(3)", u"boost", true, std::nullopt},
      {u"NoBoost(5)", u"Boost", false, std::nullopt},
      {u"BoostMode(1) Boost(7)", u"boost", false, u"7"},
      {u"NoBoost(5);Boost(2)", u"boost", false, u"2"},
      {u"Model=x;boost(4)", u"boost", false, u"4"},
      {u"Boost(2", u"boost", false, u"2"},
      {u"Boost()", u"boost", false, std::nullopt},
      {u"Boost (2)", u"boost", false, std::nullopt},
      {u"Boost", u"boost", false, std::nullopt},
      {u"", u"boost", false, std::nullopt},
  };
  for (const auto& c : cases) {
    // The seed differs from each expected value, so a match below can only come from the call
    // having written its result.
    std::u16string value = u"untouched";
    const bool found = CDriverSession::FindDriverSetupOption(c.setup, c.name, value, c.caseSensitive);
    const std::string label(c.setup.begin(), c.setup.end());
    EXPECT_EQ(found, c.value.has_value()) << label;
    if (c.value) {
      EXPECT_EQ(value, *c.value) << label;
    }
  }
}

}  // namespace
