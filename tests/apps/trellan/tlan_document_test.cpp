/*
 * Checks the *.tlan format from both sides: what text a document writes, and what programs a text
 * gives when read. The writing tests fill a CXmlDocData with ResetPrograms, change programs and
 * steps in place, then pass ToText or a written file to a second, empty document, so nothing can
 * be left over from the writing side. The reading tests build small XML texts with ProgramXml and
 * ProgramsXml and send them through one file in the fixture's temporary directory. GetProgram
 * counts programs from 1 to 11, where 11 is the fast program with 1024 steps after a reset, while
 * GetAt on a container counts from 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/CommaLocale.h"
#include "support/TempDir.h"
#include "appcommon/ValueEditCore.h"
#include "appcommon/WideText.h"
#include "trellan/ModelTraits.h"
#include "trellan/StepText.h"
#include "trellan/TlanReader.h"
#include "trellan/XmlDocData.h"

namespace {

namespace fs = std::filesystem;
using namespace vek::trellan;

// Binary mode keeps line ends as they are on disk, which the byte-for-byte comparisons need. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and a reader
// may open the file right after the call. Earlier content is replaced.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The expected bytes of a freshly reset document, put together without the writer so that a change
// in the written form shows up. Programs 1 to 10 are NCC with no steps and end address 0; program
// 11 is FCC with end address 1024 and as many default steps in the fast form.
std::string DefaultFile() {
  std::string text = "<Programs>";
  for (int n = 1; n <= 11; ++n) {
    const bool fast = n == 11;
    text += "<Program Index=\"" + std::to_string(n) + "\"><Memo></Memo><Mode>" +
            (fast ? "FCC" : "NCC") +
            "</Mode><Crange>2</Crange><Vrange>2</Vrange><LastInput>NO</LastInput>"
            "<LastValue>0.0000</LastValue><Loop>1</Loop><Chain>0</Chain>"
            "<TimeSlice>0.1000</TimeSlice><EndAdrs>" +
            (fast ? "1024" : "0") + "</EndAdrs><Steps>";
    if (fast)
      for (int s = 0; s < 1024; ++s) text += "<Step>0.0000,1,0,[0:0:0.000]</Step>";
    text += "</Steps></Program>";
  }
  return text + "</Programs>";
}

// A Program element with the given inner elements.
std::string ProgramXml(int index, const std::string& inner = "") {
  // The inner text goes in as it is, without escaping, so callers can pass nested elements,
  // references or nothing at all.
  return "<Program Index=\"" + std::to_string(index) + "\">" + inner + "</Program>";
}

std::string ProgramsXml(const std::string& programs) { return "<Programs>" + programs + "</Programs>"; }

// GoogleTest builds a new fixture object for each test, so every test has its own m_Temp and files
// of the same name in two tests do not meet.
class TrellanTlanDocument : public ::testing::Test {
 protected:
  // Reads text as a file into a fresh document; returns the read's result.
  bool ReadText(const std::string& text, CXmlDocData& data) {
    // The same file name is used for every call, so a later text replaces the one before; only the
    // document passed in carries anything from one read to the next.
    const std::string path = m_Temp.File("in.tlan");
    WriteBytes(path, text);
    return data.ReadPrograms(path);
  }

  vek::test::ScopedTempDir m_Temp{"tlan"};
};

TEST_F(TrellanTlanDocument, ANewDocumentSavesByteForByte) {
  CXmlDocData data;
  data.ResetPrograms();
  const std::string path = m_Temp.File("new.tlan");
  // With true as first argument LoadOrSave writes the document to the path.
  ASSERT_TRUE(data.LoadOrSave(true, path));
  EXPECT_EQ(ReadBytes(path), DefaultFile());
}

// Sets values that differ from the defaults, checks the text written for them and then what a
// second document reads from the file. Two kinds of precision meet here: LastValue and TimeSlice
// come back exactly, step values and seconds only to the decimals the step text has.
TEST_F(TrellanTlanDocument, ValuesSurviveAWriteAndARead) {
  CXmlDocData data;
  data.ResetPrograms();
  CProgram& p1 = *data.GetProgram(1);
  p1.Memo = u"Line 1\r\nZwei \u00DF";
  p1.Mode = u"NCR";
  p1.Crange = 0;
  p1.Vrange = 1;
  p1.LastInput = 1;
  p1.LastValue = 1.23456f;
  // Above 32767, so a writer or reader that took the field as a signed 16-bit number would give
  // -25536.
  p1.Loop = 40000;
  p1.Chain = 10;
  auto step = std::make_unique<STEPDATA>();
  // Has more decimals than a step value is written with: the file gets 0.0001, and that is what
  // the read gives back further down.
  step->Value = 0.0001333f;
  step->Minutes = 1;
  step->Seconds = 2.5f;
  step->Ramp = 1;
  step->Trig = 1;
  step->Pause = 1;
  p1.Steps.Add(std::move(step));
  CProgram& fast = *data.GetProgram(11);
  fast.TimeSlice = 0.000025f;
  fast.EndAdrs = 17;
  // A reset has already filled the fast program with its 1024 steps, so they are changed in place,
  // not added.
  fast.Steps.GetAt(0)->Value = 1.5f;
  fast.Steps.GetAt(0)->Ramp = 1;
  fast.Steps.GetAt(0)->Pause = 1;
  fast.Steps.GetAt(0)->Hours = 2;
  fast.Steps.GetAt(0)->Seconds = 1.23456f;

  const std::string text = data.ToText();
  // A CR LF in the memo is written as a backslash followed by the letter n, not as a line break;
  // reading turns it into CR LF again.
  EXPECT_NE(text.find("<Memo>Line 1\\nZwei \xC3\x9F</Memo>"), std::string::npos);
  EXPECT_NE(text.find("<Loop>40000</Loop>"), std::string::npos) << "16-bit values as unsigned";
  EXPECT_NE(text.find("<LastInput>YES</LastInput><LastValue>1.23456</LastValue>"), std::string::npos);
  // The normal form is the value, then hours, minutes and seconds in brackets, then four flags, of
  // which Input is the first and Trig the third.
  EXPECT_NE(text.find("<Step>0.0001,[0:1:2.500],1,1,1,1</Step>"), std::string::npos);
  // The fast form puts Input and Trig before the time and has no place for the other two flags, so
  // the Ramp and Pause set above are lost. Seconds of 1.23456 are rounded to 1.235.
  EXPECT_NE(text.find("<TimeSlice>0.000025</TimeSlice><EndAdrs>17</EndAdrs><Steps><Step>1.5000,1,0,[2:0:1.235]</Step>"),
            std::string::npos);

  const std::string path = m_Temp.File("values.tlan");
  ASSERT_TRUE(data.WritePrograms(path));
  CXmlDocData back;
  ASSERT_TRUE(back.ReadPrograms(path));
  const CProgram& r1 = *back.GetProgram(1);
  EXPECT_EQ(r1.Memo, u"Line 1\r\nZwei \u00DF");
  EXPECT_EQ(r1.Mode, u"NCR");
  EXPECT_EQ(r1.Crange, 0);
  EXPECT_EQ(r1.Vrange, 1);
  EXPECT_EQ(r1.LastInput, 1);
  // Compared exactly, since the writer gives this field as many decimals as it needs to read back
  // as the same float.
  EXPECT_EQ(r1.LastValue, 1.23456f);
  EXPECT_EQ(r1.Loop, 40000);
  EXPECT_EQ(r1.Chain, 10);
  ASSERT_EQ(r1.Steps.GetCount(), 1);
  const STEPDATA& s1 = *r1.Steps.GetAt(0);
  EXPECT_FLOAT_EQ(s1.Value, 0.0001f);
  EXPECT_EQ(s1.Minutes, 1);
  EXPECT_FLOAT_EQ(s1.Seconds, 2.5f);
  // Each flag is 0 or 1 here, so a sum of 4 means that all four are set.
  EXPECT_EQ(s1.Ramp + s1.Trig + s1.Pause + s1.Input, 4);
  const CProgram& r11 = *back.GetProgram(11);
  EXPECT_EQ(r11.TimeSlice, 0.000025f);
  EXPECT_EQ(r11.EndAdrs, 17);
  ASSERT_EQ(r11.Steps.GetCount(), 1024);
  const STEPDATA& f1 = *r11.Steps.GetAt(0);
  EXPECT_FLOAT_EQ(f1.Value, 1.5f);
  EXPECT_EQ(f1.Hours, 2);
  EXPECT_FLOAT_EQ(f1.Seconds, 1.235f);
  EXPECT_EQ(f1.Ramp, 0) << "the fast form has no Ramp";
  EXPECT_EQ(f1.Pause, 0);
  EXPECT_EQ(r11.Steps.Fast, 0) << "the reader leaves Fast 0";
  EXPECT_EQ(back.ToText(), ReadBytes(path)) << "a second write gives the same bytes";
}

// The Edit page's Time Slice field: milliseconds with three decimals over
// the model's limits.
vek::app::CValueEditCore TimeSliceField(const TIMESLICELIMITS& limits) {
  // The point is fixed as the decimal sign, so the texts from MillisecondText are valid whatever
  // locale the test runs in.
  vek::app::CValueEditCore field(vek::app::CLocaleInfo(u'.', u','));
  // The field shows milliseconds but holds seconds. Range and decimals are given in seconds, so
  // six decimals there are the three decimals of a millisecond on the page: 0.000025 s is shown as
  // 0.025.
  field.SetUnitExponent(-3, u"");
  field.SetFloatRange(static_cast<float>(limits.Min), static_cast<float>(limits.Max), 6, false);
  return field;
}

std::u16string MillisecondText(std::int64_t thousandths) {
  // The remainder loses its leading zeros as a number, so they are put back to three places: 25
  // gives 0.025 and 1234007 gives 1234.007.
  const std::string digits = std::to_string(thousandths % 1000);
  const std::string text = std::to_string(thousandths / 1000) + "." + std::string(3 - digits.size(), '0') + digits;
  return std::u16string(text.begin(), text.end());
}

// Whether v is the float nearest to `micro` millionths.
bool IsNearestFloat(float v, std::int64_t micro) {
  // Worked out in long double, because the errors compared are smaller than the distance between
  // two floats and would vanish in float arithmetic.
  const long double exact = static_cast<long double>(micro) / 1e6L;
  const long double error = std::fabs(static_cast<long double>(v) - exact);
  // Only the two neighbouring floats need a look, as any other float lies further off. A tie
  // counts as nearest.
  for (float other : {std::nextafter(v, 0.0f), std::nextafter(v, 1e30f)})
    if (std::fabs(static_cast<long double>(other) - exact) < error) return false;
  return true;
}

// `micro` millionths as seconds with four decimals, or more where needed.
std::string SecondsText(std::int64_t micro) {
  // Pads the fraction to six places, then drops zeros from its end down to four: 25 gives
  // 0.000025, 100000 gives 0.1000 and 2000000 gives 2.0000.
  std::string fraction = std::to_string(micro % 1000000);
  fraction.insert(0, 6 - fraction.size(), '0');
  while (fraction.size() > 4 && fraction.back() == '0') fraction.pop_back();
  return std::to_string(micro / 1000000) + "." + fraction;
}

// The texts of every element `tag` in a written file, in order.
std::vector<std::string> ElementTexts(const std::string& file, const std::string& tag) {
  std::vector<std::string> texts;
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  // Each search goes on from the start of the text just taken, which lies behind its opening tag,
  // so no element is found twice. The texts are taken to be closed, as the writer's are.
  for (std::size_t at = file.find(open); at != std::string::npos; at = file.find(open, at)) {
    at += open.size();
    texts.push_back(file.substr(at, file.find(close, at) - at));
  }
  return texts;
}

// Every time slice the page accepts is the float nearest to the text typed,
// saved as the shortest text that reads back as it (four decimals where
// they do) and opened as the same value, which the page shows as the text
// typed and accepts again. The page's whole
// range at its resolution (0.001 ms) for the single-channel models; for the
// frame, whose range is far longer, every value up to 200 ms, from there
// every value around each power of two seconds (where the decimals a value
// needs change) and a prime stride between.
TEST_F(TrellanTlanDocument, EveryTimeSliceThePageAcceptsSurvivesSaveAndOpen) {
  const struct {
    const char* Family;
    TIMESLICELIMITS Limits;
  } kFamilies[] = {
      {"single-channel models", ModelTraitsOf(0).TimeSlice},
      {"frame", ModelTraitsOf(QuelmorVekModelType0Y).TimeSlice},
  };
  for (const auto& family : kFamilies) {
    vek::app::CValueEditCore field = TimeSliceField(family.Limits);
    // Limits are seconds as numbers with a fraction; rounding, not cutting, keeps a limit such as
    // 0.000025 from turning into 24 millionths.
    const auto first = static_cast<std::int64_t>(std::llround(family.Limits.Min * 1e6));
    const auto last = static_cast<std::int64_t>(std::llround(family.Limits.Max * 1e6));
    std::vector<std::int64_t> typed;
    // In millionths of a second, so 200000 is the 200 ms up to which every value is tried. A
    // family whose range ends earlier is covered whole by this loop, and the two loops below add
    // nothing.
    const std::int64_t dense = std::min<std::int64_t>(last, 200000);
    for (std::int64_t k = first; k <= dense; ++k) typed.push_back(k);
    for (int exponent = -3; exponent <= 13; ++exponent) {
      // The edges run from 0.125 s to 8192 s. Around each, 2000 millionths to either side are
      // taken, except those already in the dense part or past the upper limit.
      const auto edge = static_cast<std::int64_t>(std::ldexp(1e6, exponent));
      for (std::int64_t k = edge - 2000; k <= edge + 2000; ++k)
        if (k > dense && k <= last) typed.push_back(k);
    }
    for (std::int64_t k = dense + 1; k <= last; k += 99991) typed.push_back(k);
    // The stride seldom lands on the upper limit itself, so it is added by hand; having it twice
    // does no harm.
    typed.push_back(last);

    CXmlDocData data;
    data.ResetPrograms();
    // One document carries eleven slices, one for each program, which spares a write and a read
    // per value.
    for (std::size_t i = 0; i < typed.size(); i += 11) {
      // The last batch may be smaller. The programs behind it then still hold slices of the batch
      // before, so the checks below stop at count.
      const std::size_t count = std::min<std::size_t>(11, typed.size() - i);
      for (std::size_t p = 0; p < count; ++p) {
        const std::u16string text = MillisecondText(typed[i + p]);
        ASSERT_TRUE(field.IsValidText(text)) << family.Family << " refuses " << vek::app::ToUtf8(text);
        CProgram& program = *data.GetProgram(static_cast<int>(p) + 1);
        program.TimeSlice = field.GetFloat(text);
        // Steps play no part here, and without them the fast program's 1024 steps are not written
        // and read again for every batch.
        program.Steps.RemoveAll();
        ASSERT_TRUE(IsNearestFloat(program.TimeSlice, typed[i + p]))
            << family.Family << ": " << vek::app::ToUtf8(text) << " ms took " << program.TimeSlice;
      }
      const std::string file = data.ToText();
      const std::vector<std::string> written = ElementTexts(file, "TimeSlice");
      ASSERT_EQ(written.size(), 11u);
      for (std::size_t p = 0; p < count; ++p) {
        // Four decimals where they hold the value; else the seconds typed,
        // no longer.
        const std::string seconds = SecondsText(typed[i + p]);
        // Below 8 s the text written must be the typed one. Higher up floats lie further apart,
        // and a shorter text may already read back as the same float: 1024.000001 is held as 1024
        // and written as 1024.0000. Only the length is checked there.
        if (typed[i + p] < 8000000)
          ASSERT_EQ(written[p], seconds) << family.Family;
        else
          ASSERT_LE(written[p].size(), seconds.size()) << family.Family << ": " << written[p];
      }
      CProgramContainer back;
      // Calls the plain reader directly, so this also shows that a document with long time slice
      // texts does not need the tree reader.
      ASSERT_TRUE(ReadTlanPlain(file, back));
      for (std::size_t p = 0; p < count; ++p) {
        const float saved = data.GetProgram(static_cast<int>(p) + 1)->TimeSlice;
        const float opened = back.GetAt(static_cast<int>(p))->TimeSlice;
        // Exact equality on purpose: a comparison with a tolerance would hide a slice that moves
        // by one float with each save.
        ASSERT_EQ(opened, saved) << family.Family << ": " << vek::app::ToUtf8(MillisecondText(typed[i + p]))
                                 << " ms";
        // Past 8 s a float second is coarser than 0.001 ms: the page itself
        // shows the nearest value it holds, before the save as after it.
        const std::u16string shown = field.SetFloat(opened);
        if (typed[i + p] < 8000000) {
          ASSERT_EQ(shown, MillisecondText(typed[i + p])) << family.Family;
        }
        // The text shown after opening must itself pass the field's check, or a user could not
        // leave the field unchanged; this matters most at the two limits.
        ASSERT_TRUE(field.IsValidText(shown)) << family.Family << " refuses " << vek::app::ToUtf8(shown);
      }
    }
  }
}

// Step values and seconds keep the Part's four and three decimals: every
// value the step sheet takes at its resolution (values in 0.0001 steps,
// seconds in 0.001 steps) reads back as the same float. Values: all up to
// 20, then around each power of two up to 8192, where floats get coarser
// than the resolution; seconds: all of 0 to 59.999.
TEST_F(TrellanTlanDocument, StepValuesAndSecondsAtTheSheetsResolutionSurvive) {
  const auto text = [](std::int64_t units, int decimals) {
    // Units are counted in the last decimal, so 12345 with four decimals gives 1.2345 and 7 with
    // three gives 0.007.
    const std::int64_t scale = decimals == 4 ? 10000 : 1000;
    std::string fraction = std::to_string(units % scale);
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    const std::string t = std::to_string(units / scale) + "." + fraction;
    return std::u16string(t.begin(), t.end());
  };
  vek::app::CValueEditCore value(vek::app::CLocaleInfo(u'.', u','));
  value.SetFloatRange(0.0f, 10000.0f, 4, false);
  vek::app::CValueEditCore seconds(vek::app::CLocaleInfo(u'.', u','));
  seconds.SetFloatRange(0.0f, 59.999f, 3, false);
  std::vector<std::int64_t> values;
  for (std::int64_t k = 0; k <= 200000; ++k) values.push_back(k);
  // Starts at 32 because the loop above ends at 20. The 3000 units are 0.3 to either side of each
  // power, so both float spacings are met.
  for (std::int64_t power = 32; power <= 8192; power *= 2)
    for (std::int64_t k = power * 10000 - 3000; k <= power * 10000 + 3000; ++k) values.push_back(k);
  for (bool fast : {false, true}) {
    for (std::int64_t k : values) {
      STEPDATA step;
      step.Value = value.GetFloat(text(k, 4));
      // The value is rounded to a float when typed, to four decimals when written and to a float
      // again when read; the test holds that the last step ends on the first float.
      ASSERT_EQ(ScanStep(FormatStep(step, fast), fast).Value, step.Value) << vek::app::ToUtf8(text(k, 4));
    }
    for (std::int64_t k = 0; k <= 59999; ++k) {
      STEPDATA step;
      step.Seconds = seconds.GetFloat(text(k, 3));
      ASSERT_EQ(ScanStep(FormatStep(step, fast), fast).Seconds, step.Seconds) << vek::app::ToUtf8(text(k, 3));
    }
  }
}

// The fast program's smallest slices through a file.
TEST_F(TrellanTlanDocument, ShortTimeSlicesKeepTheirDecimalsInTheFile) {
  // The first two need more than four decimals and get just as many as they need. The others fit
  // into four, which are then written in full, as in 0.1000.
  const struct {
    float Seconds;
    const char* Text;
  } kCases[] = {
      {0.00004f, "<TimeSlice>0.00004</TimeSlice>"},
      {0.000025f, "<TimeSlice>0.000025</TimeSlice>"},
      {0.0001f, "<TimeSlice>0.0001</TimeSlice>"},
      {0.1f, "<TimeSlice>0.1000</TimeSlice>"},
      {9999.0f, "<TimeSlice>9999.0000</TimeSlice>"},
  };
  for (const auto& c : kCases) {
    CXmlDocData data;
    data.ResetPrograms();
    data.GetProgram(11)->TimeSlice = c.Seconds;
    const std::string path = m_Temp.File("slice.tlan");
    ASSERT_TRUE(data.WritePrograms(path));
    EXPECT_NE(ReadBytes(path).find(c.Text), std::string::npos) << c.Text;
    CXmlDocData back;
    ASSERT_TRUE(back.ReadPrograms(path));
    // The text alone could look right and still read as a neighbouring float, so the value is
    // compared exactly as well.
    EXPECT_EQ(back.GetProgram(11)->TimeSlice, c.Seconds) << c.Text;
  }
}

// The form of single step texts and how far the scan gets in damaged ones. The scan takes field
// after field and stops at the first that does not fit; what it has read stays, and the rest keeps
// the defaults of a new STEPDATA.
TEST_F(TrellanTlanDocument, StepTexts) {
  STEPDATA step;
  step.Value = 1.5f;
  step.Minutes = 1;
  step.Seconds = 2.5f;
  EXPECT_EQ(FormatStep(step, false), "1.5000,[0:1:2.500],1,0,0,0");
  EXPECT_EQ(FormatStep(step, true), "1.5000,1,0,[0:1:2.500]");
  step.Value = NAN;
  EXPECT_EQ(FormatStep(step, true), "NAN,1,0,[0:1:2.500]");
  EXPECT_TRUE(std::isnan(ScanStep("NAN,1,0,[0:1:2.500]", true).Value));

  // The text ends after the value, so the time stays 0 and Input stays at its default of 1.
  const STEPDATA partial = ScanStep("2.5", false);
  EXPECT_FLOAT_EQ(partial.Value, 2.5f);
  EXPECT_EQ(partial.Hours + partial.Minutes, 0);
  EXPECT_EQ(partial.Input, 1);
  EXPECT_EQ(partial.Ramp + partial.Trig + partial.Pause, 0);

  // The scan stops at the x, after hours and minutes were stored. The 0 for Input behind it is
  // never reached, so Input stays 1.
  const STEPDATA stopped = ScanStep("3,[1:2:x],0,1,1,1", false);
  EXPECT_EQ(stopped.Hours, 1);
  EXPECT_EQ(stopped.Minutes, 2);
  EXPECT_EQ(stopped.Input, 1) << "fields after the mismatch keep their defaults";
  EXPECT_EQ(stopped.Ramp, 0);
  EXPECT_EQ(ScanStep("1, 0,1,[0:0:1]", true).Input, 0) << "a number may follow blanks";
  // The blank stands where the comma is expected, so the scan ends after the value and Input keeps
  // 1 although the text has 0.
  EXPECT_EQ(ScanStep("1 ,0,1,[0:0:1]", true).Input, 1) << "a literal may not";
}

TEST_F(TrellanTlanDocument, ProgramsAreFoundByIndexInAnyOrder) {
  std::string reversed, ordered;
  for (int n = 11; n >= 1; --n)
    reversed += ProgramXml(n, "<Memo>p" + std::to_string(n) + "</Memo>");
  for (int n = 1; n <= 11; ++n) ordered += ProgramXml(n, "<Memo>p" + std::to_string(n) + "</Memo>");
  CXmlDocData a, b;
  // Behind the eleven programs come one with an index out of range and a second program 3; neither
  // may change the result.
  ASSERT_TRUE(ReadText(ProgramsXml(reversed + ProgramXml(12) + ProgramXml(3, "<Memo>late</Memo>")), a));
  ASSERT_TRUE(ReadText(ProgramsXml(ordered), b));
  // The document's text lists programs by number, so equal texts show that the order in the file
  // had no effect.
  EXPECT_EQ(a.ToText(), b.ToText());
  EXPECT_EQ(a.GetProgram(3)->Memo, u"p3") << "the first element with an index wins";
  EXPECT_EQ(a.Programs().GetCount(), 11) << "other indices are ignored";
}

TEST_F(TrellanTlanDocument, ReaderDefaultsAndSteps) {
  std::string programs;
  for (int n = 1; n <= 9; ++n) programs += ProgramXml(n);
  // The elements are there but empty, which is not the same as missing: an empty Loop reads 0,
  // while program 1 without the element gets 1.
  programs += ProgramXml(10, "<Loop></Loop><LastValue></LastValue><LastInput></LastInput><Steps>"
                             "<Step>2.5</Step><Step>1,[0:0:1],0,0,0,0</Step><x><Step>7</Step></x></Steps>");
  std::string fastSteps;
  for (int s = 0; s < 10; ++s) fastSteps += "<Step>1,1,1,[0:0:0.5]</Step>";
  programs += ProgramXml(11, "<Mode>FCR</Mode><Steps>" + fastSteps + "</Steps>");
  CXmlDocData data;
  ASSERT_TRUE(ReadText(ProgramsXml(programs), data));

  const CProgram& bare = *data.GetProgram(1);
  EXPECT_EQ(bare.Mode, u"");
  EXPECT_EQ(bare.Crange, 0);
  EXPECT_EQ(bare.Loop, 1);
  EXPECT_EQ(bare.LastInput, 0);
  EXPECT_FLOAT_EQ(bare.LastValue, 0.0f);
  EXPECT_FLOAT_EQ(bare.TimeSlice, 0.001f);
  EXPECT_EQ(bare.Steps.GetCount(), 0);

  const CProgram& empty = *data.GetProgram(10);
  EXPECT_EQ(empty.Loop, 0) << "an empty integer text reads 0";
  EXPECT_TRUE(std::isnan(empty.LastValue)) << "an empty float text reads NaN";
  EXPECT_EQ(empty.LastInput, 0);
  ASSERT_EQ(empty.Steps.GetCount(), 3) << "every Step below Steps, at any depth";
  EXPECT_FLOAT_EQ(empty.Steps.GetAt(0)->Value, 2.5f);
  EXPECT_EQ(empty.Steps.GetAt(1)->Input, 0);

  const CProgram& fast = *data.GetProgram(11);
  // A reset gives the fast program 1024 steps, but a read gives it just the steps in the file, so
  // code must not index up to 1024 after reading.
  EXPECT_EQ(fast.Steps.GetCount(), 10) << "the reader does not fill up to 1024";
  EXPECT_EQ(fast.Steps.GetAt(9)->Trig, 1);

  data.GetProgram(10)->LastValue = NAN;
  EXPECT_NE(data.ToText().find("<LastValue>NAN</LastValue>"), std::string::npos);
}

TEST_F(TrellanTlanDocument, ARefusedFileChangesNothing) {
  std::string ten, noIndexFirst;
  for (int n = 1; n <= 11; ++n)
    if (n != 5) ten += ProgramXml(n);
  for (int n = 1; n <= 11; ++n) noIndexFirst += ProgramXml(n);
  // All eleven programs follow, so the only reason left to refuse this text is the Program without
  // an Index in front of them.
  noIndexFirst = "<Program><Memo>none</Memo></Program>" + noIndexFirst;
  const std::string cases[] = {
      "not xml at all",
      "<Programs><Program Index=\"1\"></Programs>",
      "<Other>" + std::string(ProgramXml(1)) + "</Other>",
      ProgramsXml(ten),
      ProgramsXml(noIndexFirst),
      "",
  };
  CXmlDocData data;
  data.ResetPrograms();
  // Makes the document differ from a reset one; otherwise a refused read that reset the programs
  // would go unnoticed.
  data.GetProgram(3)->Memo = u"keep me";
  const std::string before = data.ToText();
  for (const std::string& text : cases) {
    EXPECT_FALSE(ReadText(text, data)) << text.substr(0, 60);
    EXPECT_EQ(data.ToText(), before) << text.substr(0, 60);
  }
  EXPECT_FALSE(data.ReadPrograms(m_Temp.File("missing.tlan")));
  EXPECT_EQ(data.Programs().GetCount(), 11);
}

TEST_F(TrellanTlanDocument, AFailedSaveKeepsTheFile) {
  CXmlDocData data;
  data.ResetPrograms();
  const std::string path = m_Temp.File("kept.tlan");
  ASSERT_TRUE(data.WritePrograms(path));
  // The file exists with the default content and can no longer be written. Its bytes must be
  // unchanged after the failed save, so it may not be emptied first either.
  fs::permissions(path, fs::perms::owner_read);
  data.GetProgram(1)->Memo = u"changed";
  EXPECT_FALSE(data.LoadOrSave(true, path));
  EXPECT_EQ(ReadBytes(path), DefaultFile());
  // Missing folders are not created; the save reports failure.
  EXPECT_FALSE(data.WritePrograms(m_Temp.File("no/such/folder.tlan")));
}

TEST_F(TrellanTlanDocument, FileBytesIgnoreTheLocale) {
  CXmlDocData data;
  data.ResetPrograms();
  // The nearest float is about 1234.56775, so four decimals give 1234.5677, which still reads back
  // as the same float.
  data.GetProgram(2)->LastValue = 1234.5678f;
  data.GetProgram(2)->TimeSlice = 0.25f;
  auto step = std::make_unique<STEPDATA>();
  step->Value = -12.345f;
  step->Seconds = 59.5f;
  data.GetProgram(2)->Steps.Add(std::move(step));
  std::string classic;
  {
    // Ends with the block, so the two locale scopes follow each other and do not nest.
    vek::test::ScopedClassicLocale c;
    classic = data.ToText();
  }
  EXPECT_NE(classic.find("<LastValue>1234.5677</LastValue>"), std::string::npos);
  EXPECT_NE(classic.find("<Step>-12.3450,[0:0:59.500],1,0,0,0</Step>"), std::string::npos);

  // Stays in force to the end of the test, so writing the file and reading it back both run with a
  // comma as the locale's decimal sign.
  vek::test::ScopedCommaLocale comma;
  EXPECT_EQ(data.ToText(), classic);
  const std::string path = m_Temp.File("comma.tlan");
  ASSERT_TRUE(data.WritePrograms(path));
  CXmlDocData back;
  ASSERT_TRUE(back.ReadPrograms(path));
  EXPECT_FLOAT_EQ(back.GetProgram(2)->LastValue, 1234.5677f);
  EXPECT_FLOAT_EQ(back.GetProgram(2)->Steps.GetAt(0)->Seconds, 59.5f);
}

// Control characters (other than tab, CR, LF) make a file other XML readers
// refuse: they never get into a document, whether typed, pasted or read.
TEST_F(TrellanTlanDocument, TextsADocumentCannotCarryStayOut) {
  CXmlDocData data;
  data.ResetPrograms();
  CProgram& p2 = *data.GetProgram(2);
  // The literal is in pieces because b and c are hex digits and would otherwise be taken into the
  // escapes before them. Eight characters go in; the two control characters are dropped and
  // counted, CR and LF stay.
  EXPECT_EQ(p2.SetMemo(std::u16string(u"a\x01" u"b\x1B" u"c\r\nd", 8)), 2u);
  EXPECT_EQ(p2.Memo, u"abc\r\nd");
  EXPECT_EQ(p2.SetMemo(u"clean \u00DF"), 0u);
  EXPECT_EQ(p2.Memo, u"clean \u00DF");
  p2.SetMemo(u"x\uFFFFy\x02");
  // No character reference may appear in the text, which is how an unwanted character would show
  // if it had got in.
  EXPECT_EQ(data.ToText().find("&#"), std::string::npos);

  // A file holding references to them (as older versions wrote): read, with
  // the characters left out and counted for a note.
  std::string file = DefaultFile();
  const std::string empty = "<Program Index=\"4\"><Memo></Memo><Mode>NCC</Mode>";
  ASSERT_NE(file.find(empty), std::string::npos);
  file.replace(file.find(empty), empty.size(),
               "<Program Index=\"4\"><Memo>one&#1;two&#31;</Memo><Mode>N&#7;CC</Mode>");
  CXmlDocData read;
  ASSERT_TRUE(ReadText(file, read));
  // Two from the memo and one from the mode: the count covers the whole file, not a single field.
  EXPECT_EQ(read.GetDroppedCharacterCount(), 3u);
  EXPECT_EQ(read.GetProgram(4)->Memo, u"onetwo");
  EXPECT_EQ(read.GetProgram(4)->Mode, u"NCC");
  EXPECT_EQ(read.ToText().find("&#"), std::string::npos);
  // The same document is read into again, so this also shows that the count starts anew with each
  // read.
  ASSERT_TRUE(ReadText(DefaultFile(), read));
  EXPECT_EQ(read.GetDroppedCharacterCount(), 0u) << "a clean file gives no note";
}

}  // namespace
