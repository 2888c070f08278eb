/*
 * Tests how the set of 100 memory records is written to and read from its XML file. Helpers build
 * the expected text by hand, so the writer is compared with bytes it did not produce itself. The
 * fixture puts input text in a temporary file and reads it through the same call as a real file.
 * The tests cover exact output, rounding, element order, odd or missing values, refused files,
 * failed saves, locale and control characters. Many of them compare the whole text of a set, which
 * also reveals a change in a record that should have stayed as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "cobbet/XmlDocData.h"
#include "support/CommaLocale.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace vek::cobbet;

// Binary mode keeps line ends as they are, so that comparisons are byte for byte.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives the twelve zero elements of one preset block, from Curr_L, Curr_M, Curr_H to Volt_H. The
// Cond values have six decimals and the others four, as the writer prints them.
std::string PresetXml(const char* tag) {
  std::string text = std::string("<") + tag + ">";
  for (const char* quantity : {"Curr", "Pow", "Cond", "Volt"}) {
    const bool cond = std::string(quantity) == "Cond";
    for (const char* range : {"L", "M", "H"}) {
      const std::string name = std::string(quantity) + "_" + range;
      text += "<" + name + ">" + (cond ? "0.000000" : "0.0000") + "</" + name + ">";
    }
  }
  return text + "</" + tag + ">";
}

// A Memory element with every number 0 and the given texts.
std::string ZeroMemoryXml(int index, const std::string& mode, const std::string& range,
                          const std::string& action) {
  // The order of the elements is part of the expectation, since the result is compared as text.
  // One range serves both range elements and one action both action elements.
  return "<Memory Index=\"" + std::to_string(index) + "\"><Memo></Memo><Mode>" + mode +
         "</Mode><Vrange>" + range + "</Vrange><Crange>" + range +
         "</Crange>"
         "<Curr>0.0000</Curr><CurrProtect>0.0000</CurrProtect><CurrProtectAction>" +
         action +
         "</CurrProtectAction>"
         "<Pow>0.0000</Pow><PowProtect>0.0000</PowProtect><PowProtectAction>" +
         action +
         "</PowProtectAction>"
         "<Volt>0.0000</Volt><VoltProtect>0.0000</VoltProtect><Cond>0.000000</Cond>"
         "<SoftStartTime>0.0000</SoftStartTime><CountTime>NO</CountTime><Response>0</Response>"
         "<SlewRate>0.0000</SlewRate><PulseFreq>0.0000</PulseFreq><PulseDuty>0.0000</PulseDuty>"
         "<InputTime>0.0000</InputTime>" +
         PresetXml("AMem") + PresetXml("BMem") + PresetXml("CMem") + "</Memory>";
}

// What a freshly reset set must look like on disk: records 0 to 99 in order, with no XML
// declaration and no white space between elements.
std::string DefaultFile() {
  std::string text = "<Memories>";
  for (int i = 0; i < 100; ++i) text += ZeroMemoryXml(i, "CC", "HIGH", "TRIP");
  return text + "</Memories>";
}

// The inner text goes in unescaped, so callers can pass nested elements, character references or
// nothing at all.
std::string MemoryXml(int index, const std::string& inner = "") {
  return "<Memory Index=\"" + std::to_string(index) + "\">" + inner + "</Memory>";
}

class CobbetCbetDocument : public ::testing::Test {
 protected:
  bool ReadText(const std::string& text, CXmlDocData& data) {
    const std::string path = m_Temp.File("in.cbet");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. Each call overwrites the same file.
    std::ofstream(path, std::ios::binary) << text;
    return data.ReadMemories(path);
  }

  // Record 0 of a file holding only a Memory element 0 with these children.
  STOREMEM ReadRecordZero(const std::string& inner) {
    CXmlDocData data;
    EXPECT_TRUE(ReadText("<Memories>" + MemoryXml(0, inner) + "</Memories>", data)) << inner;
    // Returned as a copy, because the set that owns the record ends with this function.
    return *data.Memories().GetAt(0);
  }

  vek::test::ScopedTempDir m_Temp{"cbet"};
};

// Distinct values in every field; each number carries more decimals than the
// file keeps.
void FillRecord(STOREMEM& m) {
  m.Memo = u"one\r\ntwo";
  m.Mode = u"CV";
  // The two ranges differ, as do the two actions, so that a swap of neighbouring fields shows up
  // in the text.
  m.Crange = u"MED";
  m.Vrange = u"LOW";
  // The spare decimals go both ways: 1.23456 is written as 1.2346, rounded up, and 2.34561 as
  // 2.3456, rounded down.
  m.Curr = 1.23456f;
  m.CurrProtect = 2.34561f;
  m.CurrProtectAction = u"LIMIT";
  m.Pow = 3.45678f;
  m.PowProtect = 4.56781f;
  m.PowProtectAction = u"OFF";
  m.Volt = 5.67891f;
  m.VoltProtect = 6.78912f;
  m.Cond = 0.00123456f;
  m.SoftStartTime = 7.89123f;
  m.CountTime = 1;
  m.Response = 321;
  m.SlewRate = 8.91234f;
  m.PulseFreq = 9.12346f;
  m.PulseDuty = 0.54321f;
  m.InputTime = 10.98766f;
  int block = 1;
  for (STOREPRESET* p : {&m.A, &m.B, &m.C}) {
    // The block number makes the three presets differ. A.Curr_L is 10 + 1.10004, written 11.1000;
    // B.Cond_M is 0.0002 + 0.0000204, written 0.000220; C.Volt_H is 30 + 4.30004, written 34.3000.
    const float tens = 10.0f * static_cast<float>(block);
    const float cond = 0.0001f * static_cast<float>(block);
    p->Curr_L = tens + 1.10004f, p->Curr_M = tens + 1.20004f, p->Curr_H = tens + 1.30004f;
    p->Pow_L = tens + 2.10004f, p->Pow_M = tens + 2.20004f, p->Pow_H = tens + 2.30004f;
    p->Cond_L = cond + 0.0000104f, p->Cond_M = cond + 0.0000204f, p->Cond_H = cond + 0.0000304f;
    p->Volt_L = tens + 4.10004f, p->Volt_M = tens + 4.20004f, p->Volt_H = tens + 4.30004f;
    ++block;
  }
}

// The preset block FillRecord makes for block digit d ('1' for A), as the
// file holds it; '#' stands for d.
std::string FilledPresetXml(const char* tag, char d) {
  const std::pair<const char*, std::string> values[] = {
      {"Curr_L", "#1.1000"},  {"Curr_M", "#1.2000"},  {"Curr_H", "#1.3000"},
      {"Pow_L", "#2.1000"},   {"Pow_M", "#2.2000"},   {"Pow_H", "#2.3000"},
      {"Cond_L", "0.000#10"}, {"Cond_M", "0.000#20"}, {"Cond_H", "0.000#30"},
      {"Volt_L", "#4.1000"},  {"Volt_M", "#4.2000"},  {"Volt_H", "#4.3000"},
  };
  std::string text = std::string("<") + tag + ">";
  // Each pair is copied, since the table is const and the mark is overwritten: "0.000#20" with
  // digit 2 becomes "0.000220".
  for (auto [name, value] : values) {
    value[value.find('#')] = d;
    text += std::string("<") + name + ">" + value + "</" + name + ">";
  }
  return text + "</" + tag + ">";
}

// Reverses the order of the children of every element below node.
void ReverseChildren(pugi::xml_node node) {
  std::vector<pugi::xml_node> children;
  // The children are collected first, because moving nodes while walking them would upset the
  // walk.
  for (pugi::xml_node child : node.children()) children.push_back(child);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    ReverseChildren(*it);
    // Each move puts a node at the end. Starting from the last, 1 2 3 goes through 1 2 3 and 1 3 2
    // to 3 2 1.
    node.append_move(*it);
  }
}

TEST_F(CobbetCbetDocument, ANewDocumentSavesByteForByte) {
  CXmlDocData data;
  data.ResetMemories();
  ASSERT_EQ(data.Memories().GetCount(), 100);
  const std::string path = m_Temp.File("new.cbet");
  // The flag true selects saving.
  ASSERT_TRUE(data.LoadOrSave(true, path));
  EXPECT_EQ(ReadBytes(path), DefaultFile());
}

TEST_F(CobbetCbetDocument, ValuesSurviveAWriteAndARead) {
  CXmlDocData data;
  data.ResetMemories();
  STOREMEM& m = *data.Memories().GetAt(42);
  m.Memo = u"first\r\nsecond";
  m.Mode = u"CV";
  m.Crange = u"LOW";
  m.CurrProtectAction = u"LIMIT";
  m.Curr = 1.23456f;
  m.Cond = 0.0012345678f;
  // Any value but 0 counts as set: 5 is written as YES and comes back as 1.
  m.CountTime = 5;
  // Too large for 16 signed bits, so the file holds 40000 - 65536 = -25536.
  m.Response = 40000;
  m.SlewRate = 2.5f;
  m.B.Cond_M = 0.0001234567f;
  m.C.Volt_H = 150.00004f;
  data.Memories().GetAt(43)->Response = -1;

  const std::string text = data.ToText();
  // The file holds a backslash and the letter n in place of the line break; reading turns the pair
  // back into CR and LF.
  EXPECT_NE(text.find("<Memo>first\\nsecond</Memo>"), std::string::npos);
  EXPECT_NE(text.find("<CountTime>YES</CountTime><Response>-25536</Response>"), std::string::npos);
  EXPECT_NE(text.find("<Response>-1</Response>"), std::string::npos);
  EXPECT_NE(text.find("<Cond>0.001235</Cond>"), std::string::npos);

  const std::string path = m_Temp.File("values.cbet");
  ASSERT_TRUE(data.WriteMemories(path));
  CXmlDocData back;
  ASSERT_TRUE(back.ReadMemories(path));
  ASSERT_EQ(back.Memories().GetCount(), 100) << "a set never reset gets 100 records";
  const STOREMEM& r = *back.Memories().GetAt(42);
  EXPECT_EQ(r.Memo, u"first\r\nsecond");
  EXPECT_EQ(r.Mode, u"CV");
  EXPECT_EQ(r.Crange, u"LOW");
  // Never set above, so this is still the reset value.
  EXPECT_EQ(r.Vrange, u"HIGH");
  EXPECT_EQ(r.CurrProtectAction, u"LIMIT");
  // Compared with the rounded number, as the decimals past the fourth are lost in the file.
  EXPECT_FLOAT_EQ(r.Curr, 1.2346f);
  EXPECT_FLOAT_EQ(r.Cond, 0.001235f);
  EXPECT_EQ(r.CountTime, 1);
  EXPECT_EQ(r.Response, -25536);
  EXPECT_FLOAT_EQ(r.SlewRate, 2.5f);
  EXPECT_FLOAT_EQ(r.B.Cond_M, 0.000123f);
  EXPECT_FLOAT_EQ(r.C.Volt_H, 150.0f);
  EXPECT_EQ(back.Memories().GetAt(43)->Response, -1);
  // Writing what was read must give the same bytes, so rounding does not creep from one save to
  // the next.
  EXPECT_EQ(back.ToText(), ReadBytes(path));
}

TEST_F(CobbetCbetDocument, EveryFieldHasItsOwnElement) {
  CXmlDocData data;
  data.ResetMemories();
  FillRecord(*data.Memories().GetAt(0));
  const std::string text = data.ToText();
  const std::string expected =
      "<Memories><Memory Index=\"0\"><Memo>one\\ntwo</Memo><Mode>CV</Mode><Vrange>LOW</Vrange>"
      "<Crange>MED</Crange><Curr>1.2346</Curr><CurrProtect>2.3456</CurrProtect>"
      "<CurrProtectAction>LIMIT</CurrProtectAction><Pow>3.4568</Pow><PowProtect>4.5678</PowProtect>"
      "<PowProtectAction>OFF</PowProtectAction><Volt>5.6789</Volt><VoltProtect>6.7891</VoltProtect>"
      "<Cond>0.001235</Cond><SoftStartTime>7.8912</SoftStartTime><CountTime>YES</CountTime>"
      "<Response>321</Response><SlewRate>8.9123</SlewRate><PulseFreq>9.1235</PulseFreq>"
      "<PulseDuty>0.5432</PulseDuty><InputTime>10.9877</InputTime>" +
      FilledPresetXml("AMem", '1') + FilledPresetXml("BMem", '2') + FilledPresetXml("CMem", '3') +
      "</Memory>" + ZeroMemoryXml(1, "CC", "HIGH", "TRIP");
  // Only the start of the text is compared. It runs through record 1, which must still be all zero
  // after record 0 was filled.
  EXPECT_EQ(text.substr(0, expected.size()), expected);

  // Read back, each value sits in its own field, rounded once.
  const std::string path = m_Temp.File("fields.cbet");
  ASSERT_TRUE(data.WriteMemories(path));
  CXmlDocData back;
  // This set starts from the reset values, so the read has to replace them.
  back.ResetMemories();
  ASSERT_TRUE(back.ReadMemories(path));
  const STOREMEM& r = *back.Memories().GetAt(0);
  EXPECT_EQ(r.Memo, u"one\r\ntwo");
  EXPECT_EQ(r.Crange, u"MED");
  EXPECT_EQ(r.Vrange, u"LOW");
  EXPECT_EQ(r.PowProtectAction, u"OFF");
  EXPECT_FLOAT_EQ(r.CurrProtect, 2.3456f);
  EXPECT_FLOAT_EQ(r.InputTime, 10.9877f);
  EXPECT_EQ(r.Response, 321);
  EXPECT_FLOAT_EQ(r.A.Curr_L, 11.1f);
  EXPECT_FLOAT_EQ(r.A.Curr_H, 11.3f);
  EXPECT_FLOAT_EQ(r.B.Cond_M, 0.00022f);
  EXPECT_FLOAT_EQ(r.C.Volt_H, 34.3f);
  EXPECT_EQ(back.ToText(), text) << "a second write changes no value";
}

TEST_F(CobbetCbetDocument, ElementsInAnyOrderReadTheSame) {
  CXmlDocData data;
  data.ResetMemories();
  FillRecord(*data.Memories().GetAt(0));
  FillRecord(*data.Memories().GetAt(63));
  // Records 0 and 63 are otherwise equal; a different memo reveals a reader that mixes them up.
  data.Memories().GetAt(63)->Memo = u"sixty-three";
  data.Memories().GetAt(99)->Response = -7;
  const std::string text = data.ToText();

  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(text.c_str()));
  ReverseChildren(document.document_element());  // Memory 99 first, each one's values backwards
  std::ostringstream reversed;
  // Raw format adds no indentation or line breaks, so white space plays no part in the result.
  document.save(reversed, "", pugi::format_raw | pugi::format_no_declaration);
  // Makes sure the reader is given something other than the original text.
  ASSERT_NE(reversed.str(), text);

  CXmlDocData back;
  back.ResetMemories();
  ASSERT_TRUE(ReadText(reversed.str(), back));
  // The writer's order is fixed, so equal text means that each value found its own record and
  // field.
  EXPECT_EQ(back.ToText(), text);
}

TEST_F(CobbetCbetDocument, IndexTexts) {
  // Which record a lone Memory element fills (-1: none).
  const struct {
    const char* index;
    int record;
  } cases[] = {{"7", 7},   {" 7", 7}, {"7x", 7},  {"+7", 7},
               {"07", 7},  {"abc", 0}, {"", 0},   {"-1", -1}, {"100", -1}};
  // The leading number counts: blanks, a plus sign and zeros before it are passed over and letters
  // after it ignored. Text without a number means 0. Numbers outside 0 to 99 fill no record, but
  // the file is still accepted.
  for (const auto& c : cases) {
    CXmlDocData data;
    ASSERT_TRUE(ReadText(std::string("<Memories><Memory Index=\"") + c.index +
                             "\"><Mode>hit</Mode></Memory></Memories>",
                         data));
    ASSERT_EQ(data.Memories().GetCount(), 100);
    // All records are checked, so a hit in a wrong one fails too. Records without an element have
    // an empty mode.
    for (int i = 0; i < 100; ++i)
      EXPECT_EQ(data.Memories().GetAt(i)->Mode, i == c.record ? u"hit" : u"")
          << "Index \"" << c.index << "\", record " << i;
  }
}

TEST_F(CobbetCbetDocument, ResponseTexts) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"40000", -25536}, {"-40000", 25536}, {"-1", -1},   {"70000", 4464},
               {"0x10", 16},      {"0xFFFF", -1},    {"0X10", 0},  {" 12abc", 12},
               {"abc", 0},        {"", 0}};
  // Values wrap to 16 signed bits: 70000 - 65536 = 4464, -40000 + 65536 = 25536, and 0xFFFF is -1.
  // Only a lower-case 0x starts a hex number; "0X10" stops at the X and gives 0.
  for (const auto& c : cases)
    EXPECT_EQ(ReadRecordZero(std::string("<Response>") + c.text + "</Response>").Response, c.value)
        << c.text;
  EXPECT_EQ(ReadRecordZero("").Response, 0);
}

TEST_F(CobbetCbetDocument, FloatTexts) {
  const struct {
    const char* text;
    float value;  // NaN: not a number
  } cases[] = {{"2.5e1", 25.0f},   {" -0.25x", -0.25f}, {"1E-3", 0.001f}, {"7", 7.0f},
               {"abc", NAN},       {"", NAN},           {"NAN", NAN},     {".", NAN}};
  for (const auto& c : cases) {
    const float cond = ReadRecordZero(std::string("<Cond>") + c.text + "</Cond>").Cond;
    // NaN is unequal even to itself, so it needs a check of its own.
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(cond)) << c.text;
    else
      EXPECT_FLOAT_EQ(cond, c.value) << c.text;
  }
  EXPECT_EQ(ReadRecordZero("").Cond, 0.0f) << "an absent element is 0, not NaN";
}

TEST_F(CobbetCbetDocument, ReaderFormsAndMissingRecords) {
  std::string memories;
  // Written from the last record to the first, with record 7 left out.
  for (int i = 99; i >= 0; --i) {
    if (i == 7) continue;
    memories += MemoryXml(i, "<Mode>CR</Mode>");
  }
  // An element without an index, put first: were it taken for index 0, its mode would win over the
  // real record 0.
  memories = "<Memory><Mode>skipped</Mode></Memory>" + memories;
  // Indexes 1 and 3 are already there, and the first element of an index wins.
  memories += MemoryXml(1, "<Mode>late duplicate</Mode>");
  memories += MemoryXml(3,
                        "<x><CMem><Volt_L>2.5e1</Volt_L></CMem></x><Cond>abc</Cond><Curr></Curr>"
                        "<CountTime>on</CountTime><Response>0x10</Response><Pow>1.5junk</Pow>");
  CXmlDocData data;
  data.ResetMemories();
  ASSERT_TRUE(ReadText("<Wrapper><Memories>" + memories + "</Memories></Wrapper>", data))
      << "a Memories element below another root is the root";

  // Before the read this record had the reset values, mode "CC" among them; a missing element must
  // clear them.
  const STOREMEM& missing = *data.Memories().GetAt(7);
  EXPECT_EQ(missing.Mode, u"") << "an absent element is not the record default";
  EXPECT_EQ(missing.Crange, u"");
  EXPECT_EQ(missing.CurrProtectAction, u"");
  EXPECT_EQ(missing.Curr, 0.0f);
  EXPECT_NE(data.ToText().find(ZeroMemoryXml(7, "", "", "")), std::string::npos)
      << "every text of a missing record empty, every number and flag 0";
  EXPECT_EQ(data.Memories().GetAt(0)->Mode, u"CR") << "a Memory without Index is passed over";
  EXPECT_EQ(data.Memories().GetAt(1)->Mode, u"CR");

  // Index 3 appears first without these values, so the later element is ignored.
  EXPECT_EQ(data.Memories().GetAt(3)->CountTime, 0);

  std::string one;
  // Now index 3 occurs once, so its odd values count. The same set is read into again, and the
  // values of the first file must give way.
  for (int i = 0; i < 100; ++i)
    one += MemoryXml(i, i == 3 ? "<x><CMem><Volt_L>2.5e1</Volt_L></CMem></x><Cond>abc</Cond><Curr></Curr>"
                                 "<CountTime>on</CountTime><Response>0x10</Response><Pow>1.5junk</Pow>"
                               : "");
  ASSERT_TRUE(ReadText("<Memories>" + one + "</Memories>", data));
  const STOREMEM& odd = *data.Memories().GetAt(3);
  EXPECT_FLOAT_EQ(odd.C.Volt_L, 25.0f) << "by name, at any depth";
  EXPECT_TRUE(std::isnan(odd.Cond));
  // An element that is present but empty is not a number, unlike an absent one, which is 0.
  EXPECT_TRUE(std::isnan(odd.Curr));
  EXPECT_FLOAT_EQ(odd.Pow, 1.5f);
  EXPECT_EQ(odd.CountTime, 1);
  EXPECT_EQ(odd.Response, 16);
  // NaN is written as the text NAN, which reads back as NaN.
  EXPECT_NE(data.ToText().find("<Curr>NAN</Curr><CurrProtect>"), std::string::npos);
  EXPECT_NE(data.ToText().find("<Cond>NAN</Cond>"), std::string::npos);
}

TEST_F(CobbetCbetDocument, CountTimeTexts) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"on", 1}, {"Yes", 1}, {"2", 1}, {"TRUE", 1}, {"NO", 0}, {"0", 0}, {"abc", 0}, {"", 0}};
  // The words for yes are known in any of the cases shown here, and a number counts as yes when it
  // is not 0. Everything else is no.
  for (const auto& c : cases) {
    CXmlDocData data;
    ASSERT_TRUE(ReadText("<Memories>" + MemoryXml(0, std::string("<CountTime>") + c.text + "</CountTime>") +
                             "</Memories>",
                         data));
    EXPECT_EQ(data.Memories().GetAt(0)->CountTime, c.value) << c.text;
  }
}

TEST_F(CobbetCbetDocument, ARefusedFileChangesNothing) {
  CXmlDocData data;
  data.ResetMemories();
  data.Memories().GetAt(5)->Memo = u"keep me";
  const std::string before = data.ToText();
  // In turn: a wrong root element, a Memory that is never closed, and an empty file.
  for (const std::string& text : {std::string("<Other><Memory Index=\"5\"/></Other>"),
                                 std::string("<Memories><Memory Index=\"5\"></Memories>"),
                                 std::string("")}) {
    EXPECT_FALSE(ReadText(text, data)) << text;
    // The whole text is compared, so a reader that filled some records before it failed would be
    // noticed.
    EXPECT_EQ(data.ToText(), before);
  }
  // This file was never written, so here the opening fails and not the parsing.
  EXPECT_FALSE(data.ReadMemories(m_Temp.File("missing.cbet")));
  EXPECT_EQ(data.ToText(), before);
}

TEST_F(CobbetCbetDocument, AFailedSaveKeepsTheFile) {
  CXmlDocData data;
  data.ResetMemories();
  const std::string path = m_Temp.File("kept.cbet");
  ASSERT_TRUE(data.WriteMemories(path));
  // Takes away the right to write but leaves the right to read, which the comparison at the end
  // needs.
  fs::permissions(path, fs::perms::owner_read);
  data.Memories().GetAt(0)->Memo = u"changed";
  EXPECT_FALSE(data.LoadOrSave(true, path));
  // The old content must be complete: neither emptied nor partly overwritten.
  EXPECT_EQ(ReadBytes(path), DefaultFile());
}

TEST_F(CobbetCbetDocument, FileBytesIgnoreTheLocale) {
  CXmlDocData data;
  data.ResetMemories();
  data.Memories().GetAt(0)->Volt = 12.5f;
  data.Memories().GetAt(0)->A.Cond_H = 0.0025f;
  std::string classic;
  {
    // The inner scope ends the classic locale before the comma locale is set, so the two do not
    // overlap.
    vek::test::ScopedClassicLocale c;
    classic = data.ToText();
  }
  EXPECT_NE(classic.find("<Volt>12.5000</Volt>"), std::string::npos);
  EXPECT_NE(classic.find("<Cond_H>0.002500</Cond_H>"), std::string::npos);
  vek::test::ScopedCommaLocale comma;
  // With a decimal comma in force, the numbers must still be written with a point.
  EXPECT_EQ(data.ToText(), classic);
}

// Control characters (other than tab, CR, LF) make a file other XML readers
// refuse: they never get into a document, whether typed, pasted or read.
TEST_F(CobbetCbetDocument, TextsADocumentCannotCarryStayOut) {
  CXmlDocData data;
  data.ResetMemories();
  STOREMEM& m = *data.Memories().GetAt(7);
  // The literals are split because a hex escape takes in every hex digit that follows: "\x01b"
  // would be one character. The length 7 counts a, 01, b, 1B, c, tab and d; two are dropped and
  // the tab stays.
  EXPECT_EQ(SetMemo(m, std::u16string(u"a\x01" u"b\x1B" u"c\td", 7)), 2u);
  EXPECT_EQ(m.Memo, u"abc\td");
  EXPECT_EQ(SetMemo(m, u"clean"), 0u);
  SetMemo(m, u"x\x08y");
  EXPECT_EQ(m.Memo, u"xy");
  // A control character would be written as a numeric reference, which starts with these two
  // characters.
  EXPECT_EQ(data.ToText().find("&#"), std::string::npos);

  CXmlDocData read;
  ASSERT_TRUE(ReadText("<Memories>" + MemoryXml(0, "<Memo>one&#1;two</Memo><Mode>C&#2;V</Mode>") +
                           MemoryXml(1, "<CurrProtectAction>&#3;LIMIT</CurrProtectAction>") + "</Memories>",
                       read));
  // One each from the memo, the mode and the action: the count runs over all elements and records
  // of the file.
  EXPECT_EQ(read.GetDroppedCharacterCount(), 3u);
  EXPECT_EQ(read.Memories().GetAt(0)->Memo, u"onetwo");
  EXPECT_EQ(read.Memories().GetAt(0)->Mode, u"CV");
  EXPECT_EQ(read.Memories().GetAt(1)->CurrProtectAction, u"LIMIT");
  EXPECT_EQ(read.ToText().find("&#"), std::string::npos);
  // The same object reads again, which shows that the count starts anew with each file.
  ASSERT_TRUE(ReadText("<Memories>" + MemoryXml(0, "<Memo>plain</Memo>") + "</Memories>", read));
  EXPECT_EQ(read.GetDroppedCharacterCount(), 0u) << "a clean file gives no note";
}

}  // namespace
