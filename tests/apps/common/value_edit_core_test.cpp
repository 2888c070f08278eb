/*
 * Drives the numeric field's logic with plain strings and no widget: a range and a unit exponent
 * go in, and the shown text, the range text, the parsed number, the validation result and the
 * decision on a key come out. Values are held in base units and scaled only for display, so the
 * tests check both directions. The locale decides how numbers are printed as well as which keys
 * and texts are taken. A field needs a range before it can accept text, so most tests set one
 * first.
 */
#include "appcommon/ValueEditCore.h"

#include <gtest/gtest.h>

namespace {

using vek::app::CLocaleInfo;
using vek::app::CValueEditCore;
using vek::app::EKeyAction;
using vek::app::EValidation;

// The decimal separator comes first, the thousands separator second. kComma is kPoint swapped, so
// code that mixes up the two roles fails under one of them.
const CLocaleInfo kPoint(u'.', u',');
const CLocaleInfo kComma(u',', u'.');

TEST(AppCommonValueEdit, TimeSliceInMilliseconds) {
  CValueEditCore field(kPoint);
  field.SetFloatRange(0.0001f, 0.1f, 4, false);
  EXPECT_EQ(field.SetUnitExponent(-3, u""), u"");
  // Exponent -3 multiplies the stored value by 1000 for display, 0.0001 to 0.1, and takes three
  // from the four decimals, which leaves one. The range text follows the same rule: 0.1 becomes
  // 100.0.
  EXPECT_EQ(field.SetFloat(0.0001f), u"0.1");
  EXPECT_NEAR(field.GetFloat(u"0.1"), 0.0001f, 1e-10);
  EXPECT_EQ(field.GetRangeText(), u"0.1 ~ 100.0");
  EXPECT_TRUE(field.Validate(u"100.0", true).Passes());
  EXPECT_FALSE(field.Validate(u"100.1", true).Passes());
}

TEST(AppCommonValueEdit, DisplayForms) {
  CValueEditCore noDecimals(kPoint);
  noDecimals.SetFloatRange(0.0f, 10.0f, 0, false);
  noDecimals.SetUnitExponent(-3, u"");
  EXPECT_EQ(noDecimals.SetFloat(1.5f), u"1500") << "digits + exponent below 0 shows no decimals";

  CValueEditCore hex(kPoint);
  hex.SetIntRange(0, 4095, true, 4, false);
  // The fourth argument pads to that many hex digits: 255 is FF, shown as 00FF. The maximum 4095
  // is 0FFF, so 1000 is the first value past it.
  EXPECT_EQ(hex.SetInt(255), u"00FF");
  EXPECT_EQ(hex.GetRangeText(), u"0000 ~ 0FFF");
  EXPECT_EQ(hex.GetInt(u"00fF"), 255);
  EXPECT_TRUE(hex.Validate(u"0FFF", true).Passes());
  EXPECT_FALSE(hex.Validate(u"1000", true).Passes());

  CValueEditCore decimal(kPoint);
  decimal.SetIntRange(1, 9999, false, 0, false);
  EXPECT_EQ(decimal.GetRangeText(), u"1 ~ 9999");
  // Setting does not clamp: -12 lies below the minimum 1 and is still shown. Reading is just as
  // lenient, taking the leading digits of "12x" and 0 for an empty text; it is Validate that
  // refuses such input.
  EXPECT_EQ(decimal.SetInt(-12), u"-12");
  EXPECT_EQ(decimal.GetInt(u"12x"), 12);
  EXPECT_EQ(decimal.GetInt(u""), 0);

  CValueEditCore redisplayed(kPoint);
  redisplayed.SetFloatRange(0.0f, 10.0f, 1, false);
  redisplayed.SetFloat(2.25f);
  // With the last argument true the field hands back its value in the new format. The 2.250 must
  // come from the stored 2.25, since the text with one decimal had already lost the last digit.
  // With false there is no text to show.
  EXPECT_EQ(redisplayed.SetFloatRange(0.0f, 10.0f, 3, true), std::optional<std::u16string>(u"2.250"));
  EXPECT_EQ(redisplayed.SetFloatRange(0.0f, 10.0f, 3, false), std::nullopt);
}

TEST(AppCommonValueEdit, DecimalCommaLocale) {
  CValueEditCore field(kComma);
  field.SetFloatRange(0.0f, 100.0f, 1, false);
  // The point is not passed through: the decision carries the comma to be entered in its place. A
  // typed comma needs no replacement and passes as it is.
  const auto typed = field.OnChar(U'.');
  EXPECT_EQ(typed.Action, EKeyAction::kPostDecimal);
  EXPECT_EQ(typed.Character, u',');
  EXPECT_EQ(field.OnChar(U',').Action, EKeyAction::kPass);
  EXPECT_FLOAT_EQ(field.GetFloat(u"1,5"), 1.5f);
  EXPECT_EQ(field.SetFloat(1.5f), u"1,5");
  EXPECT_EQ(field.GetRangeText(), u"0,0 ~ 100,0");
  EXPECT_TRUE(field.Validate(u"99,9", true).Passes());
  EXPECT_FALSE(field.Validate(u"99.9", true).Passes()) << "a point is no decimal here";
}

TEST(AppCommonValueEdit, FloatBoundsAllowOneMillionth) {
  CValueEditCore field(kPoint);
  field.SetFloatRange(0.0f, 0.1f, 6, false);
  // The allowance covers float rounding at either end: 0.1 + 0.000001 still passes, 0.1 + 0.000002
  // does not, and the same holds below the minimum 0.
  EXPECT_TRUE(field.Validate(u"0.100001", true).Passes());
  EXPECT_FALSE(field.Validate(u"0.100002", true).Passes());
  EXPECT_TRUE(field.Validate(u"-0.000001", true).Passes());
  EXPECT_FALSE(field.Validate(u"-0.000002", true).Passes());
}

// The range text offers only values the field then accepts: a minimum between
// two shown steps is rounded up, a maximum down.
TEST(AppCommonValueEdit, RangeTextShowsAcceptedBounds) {
  struct CASE {
    float Min, Max;
    int Digits;
    const char16_t* Text;
  };
  // With four digits 0.0001333 goes up to 0.0002 and 0.00996 down to 0.0099. Up means towards the
  // larger number for a negative minimum too, so -1.25 with one digit becomes -1.2, not -1.3,
  // which would lie outside the range.
  const CASE cases[] = {
      {0.0001333f, 0.0024f, 4, u"0.0002 ~ 0.0024"},  // fast program in CR, range LOW
      {0.00004f, 0.00996f, 4, u"0.0001 ~ 0.0099"},
      {0.0f, 0.1f, 6, u"0.000000 ~ 0.100000"},
      {-1.25f, 150.0f, 1, u"-1.2 ~ 150.0"},
      {0.0001f, 0.0024f, 4, u"0.0001 ~ 0.0024"},  // bounds exactly at the precision stay
  };
  for (const CASE& c : cases) {
    CValueEditCore field(kPoint);
    field.SetFloatRange(c.Min, c.Max, c.Digits, false);
    const std::u16string text = field.GetRangeText();
    EXPECT_EQ(text, c.Text) << c.Min;
    // Both halves of the text go back through Validate, so the rounding and the check cannot drift
    // apart; the 3 is the length of " ~ ".
    const std::size_t tilde = text.find(u" ~ ");
    EXPECT_TRUE(field.Validate(text.substr(0, tilde), true).Passes()) << c.Min;
    EXPECT_TRUE(field.Validate(text.substr(tilde + 3), true).Passes()) << c.Max;
  }
}

TEST(AppCommonValueEdit, OnlyWholeNumbersAreValid) {
  CValueEditCore integer(kPoint);
  integer.SetIntRange(-100, 100, false, 0, false);
  // Blanks around the number and a leading plus are accepted; a blank inside it, trailing letters,
  // a hex prefix or a decimal part are not.
  for (const char16_t* text : {u"12", u" 12 ", u"+5", u"-100"})
    EXPECT_TRUE(integer.Validate(text, true).Passes()) << std::string(text, text + 3);
  for (const char16_t* text : {u"", u"12x", u"1 2", u"-", u"0x10", u"1.5"})
    EXPECT_EQ(integer.Validate(text, true).Result, EValidation::kRefuse);

  CValueEditCore number(kPoint);
  number.SetFloatRange(-10.0f, 10.0f, 2, false);
  // An exponent is valid here although the key filter refuses 'e', so such a text can be set but
  // not typed. The words nan and inf are refused even though common parsers read them as numbers.
  for (const char16_t* text : {u"1.5", u"-.5", u"5.", u"1e-2"})
    EXPECT_TRUE(number.Validate(text, true).Passes());
  for (const char16_t* text : {u"", u"1.2.3", u".", u"-", u"1,5", u"nan", u"inf", u"2x"})
    EXPECT_EQ(number.Validate(text, true).Result, EValidation::kRefuse);
}

TEST(AppCommonValueEdit, HiddenFieldsResetToTheirMinimum) {
  CValueEditCore integer(kPoint);
  integer.SetIntRange(5, 10, false, 0, false);
  // False as the second argument means the user cannot reach the field. Its text is then not
  // judged: the minimum is offered as a replacement, in the field's own format, and the result
  // counts as passed.
  const auto hidden = integer.Validate(u"abc", false);
  EXPECT_EQ(hidden.Result, EValidation::kResetToMinimum);
  EXPECT_EQ(hidden.ResetText, u"5");
  EXPECT_TRUE(hidden.Passes());

  CValueEditCore number(kComma);
  number.SetFloatRange(0.5f, 1.0f, 2, false);
  EXPECT_EQ(number.Validate(u"7", false).ResetText, u"0,50");

  CValueEditCore unset(kPoint);
  EXPECT_EQ(unset.Validate(u"1", true).Result, EValidation::kRefuse) << "no range: never valid";
  EXPECT_TRUE(unset.Validate(u"1", false).Passes());
  EXPECT_EQ(unset.GetRangeText(), u"");
}

TEST(AppCommonValueEdit, KeystrokeFilter) {
  CValueEditCore field(kPoint);
  // Small key values are control characters, such as 8 for backspace and 22 for Ctrl+V. The last
  // column tells whether the key marks the field as modified: selecting, copying and refused keys
  // change no text and must not.
  const struct {
    char32_t key;
    EKeyAction action;
    bool marks;
  } cases[] = {
      {U'7', EKeyAction::kPass, true},      {U'+', EKeyAction::kPass, true},
      {U'-', EKeyAction::kPass, true},      {8, EKeyAction::kPass, true},
      {U'.', EKeyAction::kPass, true},      {U',', EKeyAction::kBeep, false},
      {U'e', EKeyAction::kBeep, false},     {0x263A, EKeyAction::kBeep, false},
      {1, EKeyAction::kSelectAll, false},   {3, EKeyAction::kCopy, false},
      {22, EKeyAction::kPaste, true},       {24, EKeyAction::kCut, true},
      {26, EKeyAction::kUndo, true},
  };
  for (const auto& c : cases) {
    const auto decision = field.OnChar(c.key);
    EXPECT_EQ(decision.Action, c.action) << static_cast<unsigned>(c.key);
    EXPECT_EQ(decision.MarkModified, c.marks) << static_cast<unsigned>(c.key);
  }
  // Without notification the same keys are still handled but no longer mark the field.
  field.SetNotify(false);
  EXPECT_FALSE(field.OnChar(U'7').MarkModified);
  EXPECT_FALSE(field.OnChar(22).MarkModified);
}

TEST(AppCommonValueEdit, UnitLabels) {
  CValueEditCore field(kPoint);
  const struct {
    int exponent;
    const char16_t* label;
  } cases[] = {{-6, u"[uA]"}, {-3, u"[mA]"}, {0, u"[A]"}, {3, u"[kA]"}, {6, u"[MA]"}, {2, u"[!A]"}};
  // The '!' is a placeholder for the unit prefix. Exponent 0 removes it, and 2, which has no
  // prefix in this set, leaves the label as it was.
  for (const auto& c : cases) EXPECT_EQ(field.SetUnitExponent(c.exponent, u"[!A]"), c.label);
  EXPECT_EQ(field.SetUnitExponent(-3, u"[A]"), u"[A]") << "a label without '!' stays";
  EXPECT_EQ(field.GetExponent(), -3);
}

TEST(AppCommonLocaleInfo, SeparatorsConvertBothWays) {
  // Both separators have to change in one pass: turning commas into points first would make
  // "1.234.5", where the two can no longer be told apart.
  EXPECT_EQ(kComma.ToLocaleNumber(u"1,234.5"), u"1.234,5") << "swapped separators";
  EXPECT_EQ(kComma.FromLocaleNumber(u"1.234,5"), u"1,234.5");
  EXPECT_EQ(kPoint.ToLocaleNumber(u"1,234.5"), u"1,234.5");
  // A locale without a thousands separator must leave the comma alone instead of writing a null
  // character into the text.
  const CLocaleInfo none(u'.', u'\0');
  EXPECT_EQ(none.ToLocaleNumber(u"1,5"), u"1,5");
}

TEST(AppCommonLocaleInfo, IsNumber) {
  double value = -1;
  EXPECT_TRUE(vek::app::IsNumber(u"0", &value));
  EXPECT_TRUE(vek::app::IsNumber(u" 1.5\t", &value));
  EXPECT_DOUBLE_EQ(value, 1.5);
  // This check is stricter than the field's: a sign or a missing leading digit is refused here,
  // while Validate takes "-.5".
  for (const char16_t* text : {u"abc", u"-0", u".0", u"1x", u""})
    EXPECT_FALSE(vek::app::IsNumber(text, &value));
}

TEST(AppCommonLocaleInfo, ModuleDirectoryEndsWithASeparator) {
  const std::string dir = vek::app::GetModuleDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
}

}  // namespace

// A character the filter refuses is named with the reason, never dropped
// without a word: a separator of another locale for what it is here, a
// decimal separator in a whole-number field, anything else with what the
// field takes.
TEST(AppCommonValueEdit, RefusedCharactersAndTheirReasons) {
  CValueEditCore number(kPoint);
  number.SetFloatRange(0.0f, 100.0f, 4, false);
  CValueEditCore comma(kComma);
  comma.SetFloatRange(0.0f, 100.0f, 4, false);
  CValueEditCore whole(kComma);
  whole.SetIntRange(0, 999, false, 0, false);
  // The wording depends on the field as well as the key: 'e' is answered with the field's own
  // decimal separator, and a whole-number field refuses even the separator of its locale.
  const struct {
    const CValueEditCore* Field;
    char32_t Key;
    const char16_t* Reason;
  } cases[] = {
      {&number, U',', u"\",\" cannot be typed here: the decimal separator is \".\""},
      {&number, U'e', u"\"e\" cannot be typed here: digits, a sign and \".\" only"},
      {&number, U'x', u"\"x\" cannot be typed here: digits, a sign and \".\" only"},
      {&number, 0x263A, u"\"\u263A\" cannot be typed here: digits, a sign and \".\" only"},
      {&comma, U'E', u"\"E\" cannot be typed here: digits, a sign and \",\" only"},
      {&whole, U'.', u"\".\" cannot be typed here: whole numbers only"},
      {&whole, U',', u"\",\" cannot be typed here: whole numbers only"},
      {&whole, U'e', u"\"e\" cannot be typed here: digits and a sign only"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Field->OnChar(c.Key).Action, EKeyAction::kBeep) << static_cast<unsigned>(c.Key);
    EXPECT_EQ(c.Field->RefusedCharacterReason(c.Key), c.Reason) << static_cast<unsigned>(c.Key);
  }
  EXPECT_EQ(comma.OnChar(U'.').Action, EKeyAction::kPostDecimal) << "a point still types the decimal";
}
