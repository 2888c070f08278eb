// The plain *.tlan reader against the tree reader: on every text the plain
// reader takes, both must give the same programs, bit for bit; every other
// text is left to the tree reader.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/TempDir.h"
#include "trellan/StepText.h"
#include "trellan/TlanReader.h"
#include "trellan/XmlDocData.h"

namespace {

using namespace vek::trellan;

// Compares bits because == would call two NaN values different and would not tell 0 from -0.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Empty when the two sets are equal, else what differs first.
std::string Difference(const CProgramContainer& a, const CProgramContainer& b) {
  // Checked first, since the loop below uses the count of the first set to index both.
  if (a.GetCount() != b.GetCount()) return "program count";
  for (int p = 0; p < a.GetCount(); ++p) {
    const CProgram& x = *a.GetAt(p);
    const CProgram& y = *b.GetAt(p);
    const std::string where = "program " + std::to_string(p + 1) + ": ";
    if (x.Number != y.Number || x.Mode != y.Mode || x.Memo != y.Memo) return where + "number or texts";
    if (x.Vrange != y.Vrange || x.Crange != y.Crange || x.LastInput != y.LastInput ||
        x.Loop != y.Loop || x.Chain != y.Chain || x.EndAdrs != y.EndAdrs)
      return where + "integers";
    if (!SameBits(x.LastValue, y.LastValue) || !SameBits(x.TimeSlice, y.TimeSlice)) return where + "floats";
    if (x.Steps.GetCount() != y.Steps.GetCount() || x.Steps.Fast != y.Steps.Fast) return where + "steps";
    // Compares the raw bytes of the records, so NaN values match when their bits do, and a field
    // added to STEPDATA is covered without a change here.
    for (int s = 0; s < x.Steps.GetCount(); ++s)
      if (std::memcmp(x.Steps.GetAt(s), y.Steps.GetAt(s), sizeof(STEPDATA)) != 0)
        return where + "step " + std::to_string(s);
  }
  return {};
}

// Documents in the writer's form with texts of every kind the readers meet.
std::vector<std::string> WrittenDocuments() {
  // Gives three texts, and the tests below rely on their order: a reset document, one with many
  // kinds of values that the plain reader must still take, and last the one it must leave to the
  // tree reader.
  std::vector<std::string> documents;
  CXmlDocData data;
  data.ResetPrograms();
  documents.push_back(data.ToText());

  // One memo for each of the eleven programs, picked by program number minus one; a new entry
  // needs a program to go with it.
  const std::u16string memos[] = {u"", u"Program A", u"Zwei \u00DF \u20AC", u"a\\nb", u"x\r\ny",
                                  u"  ", u"\"quoted\" 'too'", u"1 % 2", u"[]",
                                  u"\u00E9t\u00E9", u"K"};
  int value = 0;
  for (int n = 1; n <= kProgramCount; ++n) {
    CProgram& program = *data.GetProgram(n);
    program.Memo = memos[static_cast<std::size_t>(n - 1)];
    program.Mode = n == 11 ? u"FCR" : u"NCV";
    program.LastValue = n == 4 ? NAN : -1.5f * static_cast<float>(n);
    program.Loop = static_cast<std::uint16_t>(n * 999);
    program.Chain = static_cast<std::uint16_t>(n % 11);
    program.LastInput = n % 2;
    program.TimeSlice = 0.000025f * static_cast<float>(n);
    // The fast program already has its steps from the reset, so they are overwritten in place,
    // while the others get new ones below.
    if (n == kFastProgram) {
      for (int s = 0; s < kFastStepCount; ++s) {
        STEPDATA& step = *program.Steps.GetAt(s);
        step.Value = static_cast<float>(++value % 997) * 0.0375f;
        step.Trig = s % 2;
        step.Input = s % 3 != 0;
        step.Seconds = static_cast<float>(s % 7) * 0.001f;
      }
      continue;
    }
    for (int s = 0; s < 24; ++s) {
      auto step = std::make_unique<STEPDATA>();
      // The first eight steps take values at the edges of the written form: 1e-7 has nothing left
      // after four decimals, 3.4e38 gives a text of 39 digits before the point, and NaN is written
      // as a word.
      const float values[] = {0.0125f, -2.5f, 123456.7f, 99999999.0f, 1e-7f, 0.0f, NAN, 3.4e38f};
      step->Value = s < 8 ? values[s] : static_cast<float>(++value % 991) * 0.0125f;
      step->Hours = static_cast<std::uint16_t>(s == 5 ? 65535 : s % 3);
      step->Minutes = static_cast<std::uint16_t>(s % 60);
      // As a float 59.9995 lies slightly above that number, so three decimals round it up to
      // 60.000, a seconds text past the usual range.
      step->Seconds = s == 6 ? 59.9995f : static_cast<float>(s) * 1.25f;
      step->Ramp = s % 3 == 0;
      step->Pause = s == 7 ? -7 : s % 5 == 0;
      step->Input = s % 4 != 1;
      program.Steps.Add(std::move(step));
    }
  }
  documents.push_back(data.ToText());
  // Texts written with references, or kept raw but changed or dropped by
  // XML reading.
  data.GetProgram(1)->Memo = u"1 < 2 & 3 > 2 ]]>";
  // Replaces memos in the document already used, so the third text keeps all the other values of
  // the second and differs from it only in these.
  data.GetProgram(2)->Memo = u"tab\there";
  data.GetProgram(3)->Memo = u"line\nfeed";
  data.GetProgram(5)->Memo = u"lone\rreturn";
  documents.push_back(data.ToText());
  return documents;
}

// One random change of the kinds that matter to a reader.
std::string Mutate(const std::string& text, std::mt19937& random) {
  // Mostly characters that mean something in markup, in numbers or in the words NAN and INF, plus
  // two bytes that are not valid UTF-8 on their own.
  static const char kBytes[] = "<>&/\"' \t\r\n-.,:[]0159eE+xNAaIin\xC3\xFF";
  static const char* const kSnippets[] = {
      "<x/>", "<Step>1</Step>", "<!--c-->", "<![CDATA[2]]>", "&amp;", "&#49;", " ", "\r\n",
      "<Steps>", "</Steps>", "<Program Index=\"3\">", "</Program>", "<?pi x?>", "\xEF\xBB\xBF",
      "<Memo>m</Memo>", "<Step/>", "<Steps/>", "<Loop>7</Loop>", " Index=\"12\"", "0", "-", "e5"};
  std::string out = text;
  // Gives an index below size, and 0 for an empty text, where the remainder would divide by zero.
  const auto at = [&](std::size_t size) { return size == 0 ? 0 : random() % size; };
  // Half of the changes land next to markup, where the forms differ.
  std::size_t pos = at(out.size() + 1);
  // Moves the position to the next opening bracket or up to two bytes behind it. That can pass the
  // end of a text cut short, so it is limited again afterwards.
  if (random() % 2 == 0) {
    const std::size_t mark = out.find('<', pos);
    if (mark != std::string::npos) pos = mark + random() % 3;
    if (pos > out.size()) pos = out.size();
  }
  switch (random() % 8) {
    case 0:
      // The size less one leaves out the literal's closing zero byte.
      if (pos < out.size()) out[pos] = kBytes[at(sizeof kBytes - 1)];
      break;
    case 1:
      if (pos < out.size()) out.erase(pos, 1 + random() % 3);
      break;
    case 2:
      out.insert(pos, kSnippets[at(std::size(kSnippets))]);
      break;
    // Cuts the text off at the position, as a file written only in part would be.
    case 3: out.resize(pos); break;
    case 6: out.append(kSnippets[at(std::size(kSnippets))]); break;
    case 7: out.insert(0, kSnippets[at(std::size(kSnippets))]); break;
    // Copies a run of 1 to 40 bytes from elsewhere in the text, which can double tags, attributes
    // or parts of numbers.
    case 4: {
      const std::size_t from = at(out.size());
      out.insert(pos, out.substr(from, 1 + random() % 40));
      break;
    }
    default:
      // Any byte value at all, including zero and bytes that break a UTF-8 sequence.
      if (pos < out.size()) out[pos] = static_cast<char>(random() % 256);
      break;
  }
  return out;
}

TEST(TrellanTlanReaders, WrittenDocumentsTakeThePlainWay) {
  const std::vector<std::string> documents = WrittenDocuments();
  for (std::size_t i = 0; i < documents.size(); ++i) {
    CProgramContainer plain, tree;
    const bool plainRead = ReadTlanPlain(documents[i], plain);
    ASSERT_TRUE(ReadTlanTree(documents[i], tree));
    // All but the last document must take the plain way; without this check the comparison could
    // be passed over by a reader that refuses everything.
    if (i + 1 < documents.size()) {
      ASSERT_TRUE(plainRead) << i;
      EXPECT_EQ(Difference(plain, tree), "");
    } else {
      EXPECT_FALSE(plainRead) << "references and control characters are left to the tree reader";
      EXPECT_EQ(tree.GetAt(0)->Memo, u"1 < 2 & 3 > 2 ]]>");
      EXPECT_EQ(tree.GetAt(4)->Memo, u"lone\nreturn") << "XML reading turns a lone CR into LF";
    }
  }
}

// Three outcomes are possible for a changed text. If the plain reader takes it, the tree reader
// must take it too and give equal programs; if only the tree reader does, that is counted; if both
// refuse, nothing is checked.
TEST(TrellanTlanReaders, ChangedDocumentsReadAlikeOrGoToTheTree) {
  // A fixed seed gives the same texts in every run, so a failure can be repeated.
  std::mt19937 random(20261217);
  int plainTaken = 0, treeOnly = 0;
  for (const std::string& base : WrittenDocuments()) {
    for (int i = 0; i < 4000; ++i) {
      std::string text = Mutate(base, random);
      // Every fourth text is changed twice, for faults that only show in combination.
      if (i % 4 == 3) text = Mutate(text, random);
      CProgramContainer plain, tree;
      const bool plainRead = ReadTlanPlain(text, plain);
      const bool treeRead = ReadTlanTree(text, tree);
      if (plainRead) {
        ++plainTaken;
        ASSERT_TRUE(treeRead) << text;
        ASSERT_EQ(Difference(plain, tree), "") << text;
      } else if (treeRead) {
        ++treeOnly;
      }
    }
  }
  // Both ways were taken by changed documents.
  EXPECT_GT(plainTaken, 100);
  // Without these two limits the test could pass while one of the ways was hardly used, for
  // instance if nearly every change made both readers refuse.
  EXPECT_GT(treeOnly, 100);
}

// Through the document: a refused text leaves the programs as they were, a
// read one gives what the tree reader gives.
TEST(TrellanTlanReaders, TheDocumentReadsWhatTheTreeReads) {
  const vek::test::ScopedTempDir temp("tlanreaders");
  const std::string path = temp.File("in.tlan");
  std::mt19937 random(7);
  // The second document, the one with many kinds of values that the plain reader takes unchanged.
  const std::string base = WrittenDocuments()[1];
  CXmlDocData data;
  data.ResetPrograms();
  for (int i = 0; i < 300; ++i) {
    // The first round reads the unchanged text, so at least one read must succeed. The document is
    // kept between rounds, and a refusal is checked against the programs of the last text that was
    // read.
    const std::string text = i == 0 ? base : Mutate(base, random);
    { std::ofstream(path, std::ios::binary) << text; }
    const std::string before = data.ToText();
    CProgramContainer tree;
    const bool treeRead = ReadTlanTree(text, tree);
    // The document must accept just the texts the tree reader accepts, whichever reader it used
    // itself.
    ASSERT_EQ(data.ReadPrograms(path), treeRead) << text;
    if (treeRead)
      ASSERT_EQ(Difference(data.Programs(), tree), "") << text;
    else
      ASSERT_EQ(data.ToText(), before) << text;
  }
}

// Step numbers in the plain form read as the correctly rounded float of their
// text, as the general scan reads them.
TEST(TrellanTlanReaders, PlainStepNumbersAreCorrectlyRounded) {
  std::mt19937 random(99);
  for (int i = 0; i < 300000; ++i) {
    const int decimals = static_cast<int>(random() % 10);
    // Past nine digits too: values written with the decimals they need.
    const int digits = 1 + static_cast<int>(random() % 14);
    // Two 32-bit draws are joined because one could not reach 14 digits; the remainder keeps the
    // number to at most that many.
    const std::uint64_t mantissa = (std::uint64_t{random()} << 32 | random()) % 100000000000000ULL;
    std::string number = std::to_string(mantissa).substr(0, static_cast<std::size_t>(digits));
    // The point goes in only where digits are left in front of it: 12345 with two decimals becomes
    // 123.45, while 12 with three stays 12.
    if (decimals > 0 && static_cast<int>(number.size()) > decimals)
      number.insert(number.size() - static_cast<std::size_t>(decimals), ".");
    if (random() % 4 == 0) number.insert(0, "-");
    // The same digits serve as value and, without the sign, as seconds: -123.45 gives
    // -123.45,[1:2:123.45],1,0,1,0.
    const std::string text = number + ",[1:2:" + number.substr(number[0] == '-') + "],1,0,1,0";
    float expected = 0.0f;
    const bool negative = number[0] == '-';
    // Reads the digits behind the sign, so expected is the magnitude, which seconds use as it is
    // and the value with its sign put back. The library call rounds to the nearest float and does
    // not depend on the locale.
    std::from_chars(number.data() + negative, number.data() + number.size(), expected);
    const STEPDATA step = ScanStep(text, false);
    ASSERT_TRUE(SameBits(step.Value, negative ? -expected : expected)) << text;
    ASSERT_TRUE(SameBits(step.Seconds, expected)) << text;
    // Minutes and Trig stand behind the value and the seconds, so they show that the scan consumed
    // both numbers fully and went on.
    ASSERT_EQ(step.Minutes, 2) << text;
    ASSERT_EQ(step.Trig, 1) << text;
  }
}

}  // namespace
