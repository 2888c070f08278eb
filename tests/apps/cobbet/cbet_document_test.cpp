#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cobbet/XmlDocData.h"
#include "support/CommaLocale.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace vek::cobbet;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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

std::string DefaultFile() {
  std::string text = "<Memories>";
  for (int i = 0; i < 100; ++i) {
    text += "<Memory Index=\"" + std::to_string(i) +
            "\"><Memo></Memo><Mode>CC</Mode><Vrange>HIGH</Vrange><Crange>HIGH</Crange>"
            "<Curr>0.0000</Curr><CurrProtect>0.0000</CurrProtect><CurrProtectAction>TRIP</CurrProtectAction>"
            "<Pow>0.0000</Pow><PowProtect>0.0000</PowProtect><PowProtectAction>TRIP</PowProtectAction>"
            "<Volt>0.0000</Volt><VoltProtect>0.0000</VoltProtect><Cond>0.000000</Cond>"
            "<SoftStartTime>0.0000</SoftStartTime><CountTime>NO</CountTime><Response>0</Response>"
            "<SlewRate>0.0000</SlewRate><PulseFreq>0.0000</PulseFreq><PulseDuty>0.0000</PulseDuty>"
            "<InputTime>0.0000</InputTime>" +
            PresetXml("AMem") + PresetXml("BMem") + PresetXml("CMem") + "</Memory>";
  }
  return text + "</Memories>";
}

std::string MemoryXml(int index, const std::string& inner = "") {
  return "<Memory Index=\"" + std::to_string(index) + "\">" + inner + "</Memory>";
}

class CobbetCbetDocument : public ::testing::Test {
 protected:
  bool ReadText(const std::string& text, CXmlDocData& data) {
    const std::string path = m_Temp.File("in.cbet");
    std::ofstream(path, std::ios::binary) << text;
    return data.ReadMemories(path);
  }

  vek::test::ScopedTempDir m_Temp{"cbet"};
};

TEST_F(CobbetCbetDocument, ANewDocumentSavesByteForByte) {
  CXmlDocData data;
  data.ResetMemories();
  ASSERT_EQ(data.Memories().GetCount(), 100);
  const std::string path = m_Temp.File("new.cbet");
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
  m.CountTime = 5;
  m.Response = 40000;
  m.SlewRate = 2.5f;
  m.B.Cond_M = 0.0001234567f;
  m.C.Volt_H = 150.00004f;
  data.Memories().GetAt(43)->Response = -1;

  const std::string text = data.ToText();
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
  EXPECT_EQ(r.Vrange, u"HIGH");
  EXPECT_EQ(r.CurrProtectAction, u"LIMIT");
  EXPECT_FLOAT_EQ(r.Curr, 1.2346f);
  EXPECT_FLOAT_EQ(r.Cond, 0.001235f);
  EXPECT_EQ(r.CountTime, 1);
  EXPECT_EQ(r.Response, -25536);
  EXPECT_FLOAT_EQ(r.SlewRate, 2.5f);
  EXPECT_FLOAT_EQ(r.B.Cond_M, 0.000123f);
  EXPECT_FLOAT_EQ(r.C.Volt_H, 150.0f);
  EXPECT_EQ(back.Memories().GetAt(43)->Response, -1);
  EXPECT_EQ(back.ToText(), ReadBytes(path));
}

TEST_F(CobbetCbetDocument, ReaderFormsAndMissingRecords) {
  std::string memories;
  for (int i = 99; i >= 0; --i) {
    if (i == 7) continue;
    memories += MemoryXml(i, "<Mode>CR</Mode>");
  }
  memories = "<Memory><Mode>skipped</Mode></Memory>" + memories;
  memories += MemoryXml(1, "<Mode>late duplicate</Mode>");
  memories += MemoryXml(3,
                        "<x><CMem><Volt_L>2.5e1</Volt_L></CMem></x><Cond>abc</Cond><Curr></Curr>"
                        "<CountTime>on</CountTime><Response>0x10</Response><Pow>1.5junk</Pow>");
  CXmlDocData data;
  data.ResetMemories();
  ASSERT_TRUE(ReadText("<Wrapper><Memories>" + memories + "</Memories></Wrapper>", data))
      << "a Memories element below another root is the root";

  const STOREMEM& missing = *data.Memories().GetAt(7);
  EXPECT_EQ(missing.Mode, u"") << "an absent element is not the record default";
  EXPECT_EQ(missing.Crange, u"");
  EXPECT_EQ(missing.CurrProtectAction, u"");
  EXPECT_EQ(missing.Curr, 0.0f);
  EXPECT_EQ(data.Memories().GetAt(0)->Mode, u"CR") << "a Memory without Index is passed over";
  EXPECT_EQ(data.Memories().GetAt(1)->Mode, u"CR");

  // Index 3 appears first without these values, so the later element is ignored.
  EXPECT_EQ(data.Memories().GetAt(3)->CountTime, 0);

  std::string one;
  for (int i = 0; i < 100; ++i)
    one += MemoryXml(i, i == 3 ? "<x><CMem><Volt_L>2.5e1</Volt_L></CMem></x><Cond>abc</Cond><Curr></Curr>"
                                 "<CountTime>on</CountTime><Response>0x10</Response><Pow>1.5junk</Pow>"
                               : "");
  ASSERT_TRUE(ReadText("<Memories>" + one + "</Memories>", data));
  const STOREMEM& odd = *data.Memories().GetAt(3);
  EXPECT_FLOAT_EQ(odd.C.Volt_L, 25.0f) << "by name, at any depth";
  EXPECT_TRUE(std::isnan(odd.Cond));
  EXPECT_TRUE(std::isnan(odd.Curr));
  EXPECT_FLOAT_EQ(odd.Pow, 1.5f);
  EXPECT_EQ(odd.CountTime, 1);
  EXPECT_EQ(odd.Response, 16);
  EXPECT_NE(data.ToText().find("<Curr>NAN</Curr>"), std::string::npos);
}

TEST_F(CobbetCbetDocument, CountTimeTexts) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"on", 1}, {"Yes", 1}, {"2", 1}, {"TRUE", 1}, {"NO", 0}, {"0", 0}, {"abc", 0}, {"", 0}};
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
  for (const std::string& text : {std::string("<Other><Memory Index=\"5\"/></Other>"),
                                 std::string("<Memories><Memory Index=\"5\"></Memories>"),
                                 std::string("")}) {
    EXPECT_FALSE(ReadText(text, data)) << text;
    EXPECT_EQ(data.ToText(), before);
  }
  EXPECT_FALSE(data.ReadMemories(m_Temp.File("missing.cbet")));
  EXPECT_EQ(data.ToText(), before);
}

TEST_F(CobbetCbetDocument, AFailedSaveKeepsTheFile) {
  CXmlDocData data;
  data.ResetMemories();
  const std::string path = m_Temp.File("kept.cbet");
  ASSERT_TRUE(data.WriteMemories(path));
  fs::permissions(path, fs::perms::owner_read);
  data.Memories().GetAt(0)->Memo = u"changed";
  EXPECT_FALSE(data.LoadOrSave(true, path));
  EXPECT_EQ(ReadBytes(path), DefaultFile());
}

TEST_F(CobbetCbetDocument, FileBytesIgnoreTheLocale) {
  CXmlDocData data;
  data.ResetMemories();
  data.Memories().GetAt(0)->Volt = 12.5f;
  data.Memories().GetAt(0)->A.Cond_H = 0.0025f;
  std::string classic;
  {
    vek::test::ScopedClassicLocale c;
    classic = data.ToText();
  }
  EXPECT_NE(classic.find("<Volt>12.5000</Volt>"), std::string::npos);
  EXPECT_NE(classic.find("<Cond_H>0.002500</Cond_H>"), std::string::npos);
  vek::test::ScopedCommaLocale comma;
  EXPECT_EQ(data.ToText(), classic);
}

}  // namespace
