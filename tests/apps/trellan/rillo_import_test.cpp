/*
 * Drives the Rillo importer with small text files written on the spot and checks the program it
 * builds, or the null pointer and the reason it gives back. A file holds one header line (mode,
 * speed letter, a third word) and then one step per line as value, time in seconds and ramp.
 * ImportNsp takes normal-speed files and ImportFsp fast ones, while ImportRilloData chooses by the
 * target's number and fills a program that already exists. The files of a test go into the
 * temporary folder of its own fixture object.
 */
#include "trellan/RilloImport.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempDir.h"
#include "trellan/StepText.h"

namespace {

using namespace vek::trellan;

class TrellanRilloImport : public ::testing::Test {
 protected:
  // Binary mode writes the bytes as given, so \r\n and control characters reach the importer
  // unchanged. The unnamed stream is destroyed at the end of its statement, which flushes and
  // closes the file before the path is handed out.
  std::string File(const std::string& text) {
    // The counter goes up before it is used (data1.rlo, data2.rlo, ...), so a later file of the
    // same test does not overwrite an earlier one.
    const std::string path = m_Temp.File("data" + std::to_string(++m_Files) + ".rlo");
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static std::string Lines(int count, const char* line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
  }

  vek::test::ScopedTempDir m_Temp{"rillo"};
  int m_Files = 0;
};

// The mode of the program is the speed letter put before the header's mode word: "CC N" gives NCC.
// The time 3661.5 s splits into 1 h (3600), 1 min (60) and 1.5 s. The \r of each line end must not
// disturb the last column.
TEST_F(TrellanRilloImport, NormalFileStepsAndTimes) {
  auto program = CRilloImport(File("CC N 1\r\n1.5 3661.5 1\r\n2 30 0\r\n")).ImportNsp();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->Mode, u"NCC");
  EXPECT_EQ(program->Vrange, 2);
  EXPECT_EQ(program->Crange, 2);
  EXPECT_EQ(program->EndAdrs, 0);
  EXPECT_EQ(program->TimeSlice, 0.0f);
  ASSERT_EQ(program->Steps.GetCount(), 2);
  const STEPDATA& first = *program->Steps.GetAt(0);
  EXPECT_FLOAT_EQ(first.Value, 1.5f);
  EXPECT_EQ(first.Hours, 1);
  EXPECT_EQ(first.Minutes, 1);
  EXPECT_FLOAT_EQ(first.Seconds, 1.5f);
  EXPECT_EQ(first.Ramp, 1);
  EXPECT_EQ(first.Input, 1);
  // A data line has no column for trigger or pause, so both stay 0.
  EXPECT_EQ(first.Trig + first.Pause, 0);
  const STEPDATA& second = *program->Steps.GetAt(1);
  EXPECT_FLOAT_EQ(second.Value, 2.0f);
  EXPECT_EQ(second.Hours + second.Minutes, 0);
  EXPECT_FLOAT_EQ(second.Seconds, 30.0f);
  EXPECT_EQ(second.Ramp, 0);
}

// A long time keeps its milliseconds: it is split into hours, minutes and
// seconds from the text's own decimal, not from a single-precision number.
TEST_F(TrellanRilloImport, LongTimesKeepTheirMilliseconds) {
  // Single precision has steps of 0.25 s near 2160000, so 2160000.1 would come out as 2160000.0,
  // and 3599999.999 would round up to a full 1000 hours.
  auto program = CRilloImport(File("CC N 1\n1 2160000.1 0\n1 3599999.999 0\n1 18000.001 0\n1 3723.456 0\n"
                                   "1 16383.999 0\n1 59.999 0\n"))
                     .ImportNsp();
  ASSERT_NE(program, nullptr);
  const char* expected[] = {"1.0000,[600:0:0.100],1,0,0,0", "1.0000,[999:59:59.999],1,0,0,0",
                            "1.0000,[5:0:0.001],1,0,0,0",   "1.0000,[1:2:3.456],1,0,0,0",
                            "1.0000,[4:33:3.999],1,0,0,0",  "1.0000,[0:0:59.999],1,0,0,0"};
  ASSERT_EQ(program->Steps.GetCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(FormatStep(*program->Steps.GetAt(i), false), expected[i]) << i;
}

// Lines are not filtered: whatever cannot be read as a number leaves its field at 0, and the line
// still counts as a step.
TEST_F(TrellanRilloImport, EveryLineIsAStep) {
  auto trailing = CRilloImport(File("CV n x\n1 2 0\n\n")).ImportNsp();
  ASSERT_NE(trailing, nullptr) << "a lower-case n is the normal type";
  EXPECT_EQ(trailing->Mode, u"NCV");
  ASSERT_EQ(trailing->Steps.GetCount(), 2) << "an empty last line is one more step";
  EXPECT_EQ(trailing->Steps.GetAt(1)->Value, 0.0f);

  auto junk = CRilloImport(File("CP N\nabc\n5 x 1\n")).ImportNsp();
  ASSERT_NE(junk, nullptr);
  ASSERT_EQ(junk->Steps.GetCount(), 2);
  EXPECT_EQ(junk->Steps.GetAt(0)->Value, 0.0f);
  EXPECT_FLOAT_EQ(junk->Steps.GetAt(1)->Value, 5.0f);
  // "5 x 1" gives the value 5, then fails at x, so the 1 behind it is not taken as the ramp.
  EXPECT_EQ(junk->Steps.GetAt(1)->Ramp, 0) << "the scan stops at the time";

  // 294 blanks and the six characters of "1 2 1\n" make 300 with the line end. The importer reads
  // such a line in two pieces, and each piece becomes a step.
  const std::string longLine = std::string(300 - 6, ' ') + "1 2 1\n";
  auto split = CRilloImport(File("CC N 1\n" + longLine)).ImportNsp();
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->Steps.GetCount(), 2) << "a 300-character line is read as two";

  auto many = CRilloImport(File("CR N 1\n" + Lines(300, "1 1 0\n"))).ImportNsp();
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->Steps.GetCount(), 300) << "the 256-step budget is not the import's";
}

TEST_F(TrellanRilloImport, FastFiles) {
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += std::to_string(i) + " 0.00" + std::to_string(i % 10) + " 0\n";
  auto fast = CRilloImport(File("CR F 1\n" + ten)).ImportFsp();
  ASSERT_NE(fast, nullptr);
  EXPECT_EQ(fast->Mode, u"FCR");
  EXPECT_EQ(fast->Steps.GetCount(), 10);
  EXPECT_EQ(fast->EndAdrs, 10);
  EXPECT_FLOAT_EQ(fast->TimeSlice, 0.0f) << "the last line's time decides";

  // 1024 lines is the most a fast file may have, and the speed letter may be lower case here too.
  auto full = CRilloImport(File("CC f 1\n" + Lines(1024, "1 0.0005 0\n"))).ImportFsp();
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->EndAdrs, 1024);
  EXPECT_FLOAT_EQ(full->TimeSlice, 0.0005f);

  // One line too many refuses the whole file; it is not cut down to 1024 steps.
  EXPECT_EQ(CRilloImport(File("CC F 1\n" + Lines(1025, "1 0.0005 0\n"))).ImportFsp(), nullptr);
  EXPECT_EQ(CRilloImport(File("CC F 1\n")).ImportFsp(), nullptr) << "no data lines";
}

// The target keeps its number, while the memo and loop count it had are replaced. Ten lines for
// program 11 are padded to 1024 steps, and EndAdrs still marks the ten that came from the file.
TEST_F(TrellanRilloImport, ImportIntoTheChosenProgram) {
  CProgram fast;
  fast.Number = 11;
  fast.Memo = u"old";
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "2.5 0.001 0\n";
  ASSERT_TRUE(ImportRilloData(File("CC F 1\n" + ten), fast));
  EXPECT_EQ(fast.Number, 11);
  EXPECT_EQ(fast.Memo, u"");
  EXPECT_EQ(fast.Steps.GetCount(), 1024);
  EXPECT_EQ(fast.EndAdrs, 10);
  EXPECT_FLOAT_EQ(fast.TimeSlice, 0.001f);

  CProgram normal;
  normal.Number = 3;
  normal.Loop = 9;
  ASSERT_TRUE(ImportRilloData(File("CP N 1\n1 1 1\n"), normal));
  EXPECT_EQ(normal.Loop, 1);
  EXPECT_EQ(normal.Mode, u"NCP");
  EXPECT_EQ(normal.Steps.GetCount(), 1);

  // The memo is changed after the successful import so that a refused one can be seen to leave the
  // target untouched.
  normal.Memo = u"unchanged";
  EXPECT_FALSE(ImportRilloData(File("CC F 1\n1 1 0\n"), normal)) << "a fast file for programs 1 to 10";
  EXPECT_FALSE(ImportRilloData(File("CC N 1\n1 1 0\n"), fast)) << "a normal file for program 11";
  EXPECT_EQ(normal.Memo, u"unchanged");
  EXPECT_EQ(fast.EndAdrs, 10);
}

TEST_F(TrellanRilloImport, RefusedFiles) {
  const std::string cases[] = {
      "",                                        // empty
      "CC\n1 1 0\n",                             // one header word
      "CC X 1\n1 1 0\n",                         // speed type
      "CC NN 1\n1 1 0\n",
      "CCV N 1\n1 1 0\n",                        // mode word
      "XX N 1\n1 1 0\n",
      std::string(400, 'C') + " N 1\n1 1 0\n",   // a header word longer than a line read
  };
  // Only the first 20 characters are printed on failure, which keeps the 400-character header out
  // of the message.
  for (const std::string& text : cases)
    EXPECT_EQ(CRilloImport(File(text)).ImportNsp(), nullptr) << text.substr(0, 20);
  EXPECT_EQ(CRilloImport(File("CV F 1\n1 1 0\n")).ImportFsp(), nullptr) << "CV is no fast mode";
  EXPECT_EQ(CRilloImport(File("CP F 1\n1 1 0\n")).ImportFsp(), nullptr);
  EXPECT_EQ(CRilloImport(m_Temp.File("missing.rlo")).ImportNsp(), nullptr);
  // On Linux a folder can be opened for reading and fails only at the read, so it is tested apart
  // from the missing file.
  EXPECT_EQ(CRilloImport(m_Temp.Path().string()).ImportNsp(), nullptr) << "a folder";
  // A lower-case mode word is accepted and stored in capitals.
  auto lower = CRilloImport(File("cr N 1\n1 1 0\n")).ImportNsp();
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->Mode, u"NCR");
}

// An import brings no text of the file into the document: a control
// character in the header refuses the file, elsewhere it is no number.
TEST_F(TrellanRilloImport, ControlCharactersNeverReachTheProgram) {
  for (const std::string& text : {std::string("C\x01C N x\n1 2 0\n"), std::string("CC N x\x02\n1 2 0\n"),
                                 std::string("CC N x\n1\x03 2 0\n")}) {
    // PrintToString escapes the control characters, so the trace stays readable.
    SCOPED_TRACE(testing::PrintToString(text));
    CProgram target;
    target.Number = 3;
    target.Memo = u"kept";
    // Either outcome is allowed. If the import succeeds, DropNonXmlText must find nothing to drop;
    // if it is refused, the old memo must still be there.
    if (ImportRilloData(File(text), target)) {
      EXPECT_EQ(target.DropNonXmlText(), 0u);
    } else {
      EXPECT_EQ(target.Memo, u"kept");
    }
  }
}

// A refused file says why, in the words the message box shows under its
// name.
TEST_F(TrellanRilloImport, RefusedFilesSayWhy) {
  // Fast selects the import method called, so the same kind of file can be refused for its speed
  // in both directions. The 1100-line case needs the full count in its text, so counting must go
  // on past the limit of 1024.
  const struct {
    std::string Text;
    bool Fast;
    std::u16string Reason;
  } kCases[] = {
      {"", false, u"The file is empty."},
      {"CC\n1 1 0\n", false, u"Its first line is no Rillo header (mode, speed type and a third word)."},
      {"CC X 1\n1 1 0\n", false, u"Its speed type \"X\" is neither N nor F."},
      {"CC F 1\n1 1 0\n", false, u"It is a fast (F) file, which only program 11 takes."},
      {"CC N 1\n1 1 0\n", true, u"It is a normal-speed (N) file, which only programs 1 to 10 take."},
      {"XX N 1\n1 1 0\n", false, u"Its mode \"XX\" is none of CC, CR, CV, CP."},
      {"CV F 1\n1 1 0\n", true, u"Its mode \"CV\" is none of CC, CR."},
      {"CC F 1\n", true, u"It has no data lines."},
      {"CC F 1\n" + Lines(1100, "1 0.0005 0\n"), true,
       u"It has 1100 data lines; program 11 takes at most 1024 steps."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Text.substr(0, 20));
    CRilloImport import(File(c.Text));
    EXPECT_EQ(c.Fast ? import.ImportFsp() : import.ImportNsp(), nullptr);
    EXPECT_EQ(import.FailureReason(), c.Reason);
  }
  // A file that cannot be opened gives the system's own error text as the reason.
  CRilloImport missing(m_Temp.File("missing.rlo"));
  EXPECT_EQ(missing.ImportNsp(), nullptr);
  EXPECT_EQ(missing.FailureReason(), u"No such file or directory.");
  // After a successful import the reason stays empty.
  CRilloImport fine(File("CC N 1\n1 1 0\n"));
  EXPECT_NE(fine.ImportNsp(), nullptr);
  EXPECT_TRUE(fine.FailureReason().empty());
}

}  // namespace
