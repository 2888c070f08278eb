// The window-free rules behind the preferences and the Transfer page: the
// identity reply, the tables by mode and model, the program statistic, the
// end-of-upload texts and the resource search.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appcommon/ResourceList.h"
#include "com/server.h"
#include "trellan/IdentityReply.h"
#include "trellan/InstrumentCheck.h"
#include "trellan/ModelTraits.h"
#include "trellan/ProgramUpload.h"
#include "trellan/TransferTexts.h"

namespace {

using namespace vek::trellan;
using namespace vek::app;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A reply splits at commas into four parts at most, the last taking all that is left, so the
// firmware of "1.09,extra" keeps its comma. The line end is not part of the firmware. A wrong
// maker, a missing part, or an empty model or firmware refuses the whole reply.
TEST(IdentityReplyTest, SplitsBoundedFields) {
  struct Case {
    const char16_t* reply;
    bool ok;
    const char16_t* model = nullptr;
    const char16_t* serial = nullptr;
    const char16_t* firmware = nullptr;
  };
  const Case cases[] = {
      {u"QUELMOR,VEK506TA,QV000001,1.09\n", true, u"VEK506TA", u"QV000001", u"1.09"},
      {u"QUELMOR,VEK506TA,QV000001,1.09,extra\n", true, u"VEK506TA", u"QV000001", u"1.09,extra"},
      // Longer fields are cut to their first 15 characters, never beyond.
      {u"QUELMOR,ABCDEFGHIJKLMNOPQRSTUVWXYZ,0123456789abcdefghij,FIRMWARE-1234567890\n", true, u"ABCDEFGHIJKLMNO",
       u"0123456789abcde", u"FIRMWARE-123456"},
      {u"quelmor,VEK506TA,QV000001,1.09\n", false},  // the maker as written
      {u"OTHER,VEK506TA,QV000001,1.09\n", false},
      {u"QUELMOR,VEK506TA,QV000001\n", false},       // three fields
      {u"QUELMOR,VEK506TA,QV000001,\n", false},      // an empty firmware field
      {u"QUELMOR,,QV000001,1.09\n", false},
      {u"QUELMOR,", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vek::com::Utf16ToUtf8(c.reply));
    const auto fields = SplitIdentityReply(c.reply);
    // This check has to be fatal: reading fields from an empty result would be undefined. Refused
    // cases also have null expected texts, so they leave the loop body before the comparisons.
    ASSERT_EQ(fields.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(fields->Model, c.model);
    EXPECT_EQ(fields->Serial, c.serial);
    EXPECT_EQ(fields->Firmware, c.firmware);
  }
}

TEST(TransferTablesTest, ModesModelsAndStepCounts) {
  // Upper and lower case are taken alike, and the N and F spellings share a number: NCC and fcc
  // give 1, NCR and FcR give 2. Text outside the table, such as FCV or the empty string, gives -1
  // rather than a default mode.
  const std::pair<const char16_t*, LONG> modes[] = {{u"NCC", 1}, {u"fcc", 1}, {u"NCR", 2}, {u"FcR", 2},
                                                    {u"NCV", 3}, {u"NCP", 4}, {u"FCV", -1}, {u"", -1}};
  for (const auto& [text, mode] : modes) EXPECT_EQ(ModeToDriverEnum(text), mode) << vek::com::Utf16ToUtf8(text);

  struct Offer {
    LONG modelType;
    std::vector<int> programs;
  };
  const Offer offers[] = {{34, {11}}, {16, {1, 2, 3, 4, 5, 6, 7, 11}}, {17, {1, 2, 3, 4, 5, 6, 7, 11}},
                          {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, {33, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
  for (const Offer& offer : offers) {
    std::vector<int> offered;
    // The probe runs one past each end of the numbers 1 to 11, so an offer of program 0 or 12
    // would show up as an extra element.
    for (int n = 0; n <= 12; ++n)
      if (IsProgramOffered(offer.modelType, n)) offered.push_back(n);
    EXPECT_EQ(offered, offer.programs) << offer.modelType;
  }

  for (LONG type : {0, 16, 17, 34}) EXPECT_FALSE(ModelTraitsOf(type).ReadsSerialNumber) << type;
  for (LONG type : {32, 33, 35, 36}) EXPECT_TRUE(ModelTraitsOf(type).ReadsSerialNumber) << type;
  // Compared exactly with a double, so a limit kept as float would fail: 0.0001 has no exact float
  // form and rounds differently.
  EXPECT_EQ(ModelTraitsOf(34).TimeSlice.Min, 0.0001);
  EXPECT_EQ(ModelTraitsOf(34).TimeSlice.Max, 9999.0);
  for (LONG type : {0, 16, 17, 32, 33, 35, 36}) {
    EXPECT_EQ(ModelTraitsOf(type).TimeSlice.Min, 2.5e-05) << type;
    EXPECT_EQ(ModelTraitsOf(type).TimeSlice.Max, 0.1) << type;
  }
  // What the Edit page and the step sheet enable: the frame has no ranges
  // or trigger flags, and its fast steps have times, up to 255 of them.
  for (LONG type : {0, 16, 17, 32, 33, 35, 36}) {
    const MODELTRAITS& model = ModelTraitsOf(type);
    EXPECT_TRUE(model.ProgramRanges && model.StepTrigger) << type;
    EXPECT_FALSE(model.FastStepTimes) << type;
    EXPECT_EQ(model.FastEndAddressMax, kFastStepCount) << type;
  }
  const MODELTRAITS& frame = ModelTraitsOf(34);
  EXPECT_FALSE(frame.ProgramRanges || frame.StepTrigger);
  EXPECT_TRUE(frame.FastStepTimes);
  EXPECT_EQ(frame.FastEndAddressMax, 255);

  CProgram normal;
  normal.Number = 3;
  normal.EndAdrs = 50;  // a normal program's end address means nothing
  for (int i = 0; i < 4; ++i) normal.Steps.Add(std::make_unique<STEPDATA>());
  EXPECT_EQ(StepsToSend(normal), 4);
  CProgram fast;
  fast.Number = 11;
  for (int i = 0; i < 10; ++i) fast.Steps.Add(std::make_unique<STEPDATA>());
  // A fast program sends the smaller of its end address and its step count. With 10 steps, end 7
  // sends 7, ends 11 and 1024 send 10, and end 0 sends nothing.
  for (const auto& [end, sent] : {std::pair{0, 0}, {7, 7}, {10, 10}, {11, 10}, {1024, 10}}) {
    fast.EndAdrs = static_cast<std::uint16_t>(end);
    EXPECT_EQ(StepsToSend(fast), sent) << end;
  }
}

// The program's list takes steps as unique_ptr, so each call builds a new one for it to own.
// Minutes and seconds add up: 1 and 0.0 count as 60 seconds in the statistic.
std::unique_ptr<STEPDATA> ValueStep(float value, std::uint16_t minutes, float seconds) {
  auto step = std::make_unique<STEPDATA>();
  step->Value = value;
  step->Minutes = minutes;
  step->Seconds = seconds;
  return step;
}

TEST(ProgramInfoTest, LowestAndHighestWithTheirFirstAddressAndTheTimePerLoop) {
  const vek::app::CLocaleInfo comma(u',', u'.');
  CProgram empty;
  empty.Number = 1;
  // Address 0 in the text stands for no step at all, since printed addresses start at 1.
  EXPECT_EQ(FormatProgramInfo(ComputeProgramInfo(empty), comma),
            u"Num Steps = 0\nMin Value = 0,000 (at address 0)\nMax Value = 0,000 (at address 0)\n"
            u"Total Time / Loop = 0,000\n");

  CProgram program;
  program.Number = 2;
  program.Steps.Add(ValueStep(1.5f, 0, 0.5f));
  program.Steps.Add(ValueStep(4.25f, 1, 0.0f));
  program.Steps.Add(ValueStep(1.5f, 0, 1.25f));  // ties keep the first address
  program.Steps.Add(ValueStep(4.25f, 0, 0.0f));
  // The addresses in the result count from 0 and the text adds 1, so MaxAddress 1 prints as
  // address 2. The time is 0.5 + 60 + 1.25 + 0 = 61.75 seconds.
  const PROGRAMINFO info = ComputeProgramInfo(program);
  EXPECT_EQ(info.MinAddress, 0);
  EXPECT_EQ(info.MaxAddress, 1);
  EXPECT_EQ(FormatProgramInfo(info, vek::app::CLocaleInfo(u'.', u',')),
            u"Num Steps = 4\nMin Value = 1.500 (at address 1)\nMax Value = 4.250 (at address 2)\n"
            u"Total Time / Loop = 61.750\n");

  CProgram one;
  one.Number = 5;
  // A lone negative value must be both lowest and highest; a search for the highest that began at
  // 0 would stay at 0.
  one.Steps.Add(ValueStep(-2.0f, 0, 0.0f));
  EXPECT_EQ(FormatProgramInfo(ComputeProgramInfo(one), comma),
            u"Num Steps = 1\nMin Value = -2,000 (at address 1)\nMax Value = -2,000 (at address 1)\n"
            u"Total Time / Loop = 0,000\n");

  CProgram fast;
  fast.Number = 11;
  fast.TimeSlice = 0.25f;
  fast.EndAdrs = 2;
  for (int i = 0; i < 8; ++i) fast.Steps.Add(ValueStep(1.0f, 5, 0.0f));  // step times do not count
  // The time is the number of steps held times the time slice, 8 * 0.25 = 2.0. The end address of
  // 2 does not shorten it.
  EXPECT_EQ(ComputeProgramInfo(fast).TimePerLoop, 2.0f);
}

TEST(TransferTextsTest, EndOfUploadReports) {
  EXPECT_EQ(ProgramOnlyText(7), u"Program #7 Only");
  EXPECT_EQ(TransferringText(11), u"Transferring Program #11...");
  struct Case {
    EUploadEnd end;
    std::vector<int> notOffered, empty;
    const char16_t* status;
    const char16_t* message;
  };
  const Case cases[] = {
      {EUploadEnd::kNothingChosen, {}, {}, u"", u""},
      {EUploadEnd::kCompleted, {}, {}, u"Transfer has completed.", u"Transfer has completed."},
      {EUploadEnd::kCompleted,
       {8, 9, 10},
       {2, 5},
       u"Transfer has completed.",
       u"Transfer has completed.\nPrograms skipped, not offered by the instrument: 8, 9, 10.\n"
       u"Programs skipped, no steps: 2, 5."},
      {EUploadEnd::kAborted, {}, {}, u"Transfer has been aborted.", u"Transfer has been aborted."},
      {EUploadEnd::kFailed, {}, {}, u"Transfer has been aborted.", u"the driver's text"},
      {EUploadEnd::kNothingToSend,
       {},
       {4},
       u"There is no program with steps to upload.",
       u"There is no program with steps to upload.\nPrograms skipped, no steps: 4."},
  };
  for (const Case& c : cases) {
    UPLOADRESULT result;
    result.End = c.end;
    result.NotOffered = c.notOffered;
    result.Empty = c.empty;
    // Set for every case, which shows that the driver's text reaches the message only for kFailed.
    // A failed upload has the same status as an aborted one, and skipped programs are listed in
    // the message alone.
    result.Error = u"the driver's text";
    EXPECT_EQ(UploadStatusText(result), c.status);
    EXPECT_EQ(UploadMessageText(result), c.message);
  }
}

// A resource manager that answers the search from a list, or fails.
class FakeResourceManager final : public vek::com::ComObject<FakeResourceManager, IResourceManager> {
 public:
  FakeResourceManager(HRESULT result, std::vector<std::u16string> names) : m_Result(result), m_Names(std::move(names)) {}
  HRESULT FindRsrc(BSTR expr, SAFEARRAY** list) override {
    m_Expression = vek::com::BstrView(expr);
    *list = nullptr;
    if (FAILED(m_Result)) return m_Result;
    *list = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(m_Names.size()));
    for (LONG i = 0; i < static_cast<LONG>(m_Names.size()); ++i) {
      // SafeArrayPutElement stores its own copy of a BSTR, so this local string may end with each
      // turn of the loop.
      vek::com::Bstr name(m_Names[static_cast<std::size_t>(i)]);
      SafeArrayPutElement(*list, &i, name.Get());
    }
    return S_OK;
  }
  HRESULT Open(BSTR, AccessMode, LONG, BSTR, IVisaSession**) override { return E_NOTIMPL; }
  std::u16string m_Expression;

 private:
  HRESULT m_Result;
  std::vector<std::u16string> m_Names;
};

TEST(ResourceListTest, SearchResultsSortedAndFailuresGiveNothing) {
  auto found = vek::com::MakeObject<FakeResourceManager>(
      S_OK, std::vector<std::u16string>{u"USB0::0x1234::0x5678::SN1::INSTR", u"ASRL1::INSTR", u"gpib0::1::INSTR",
                                        u"ASRL/dev/ttyUSB0::INSTR"});
  // The order ignores case: gpib0 comes before USB0, where a plain comparison of characters would
  // put the lower-case name last. The slash sorts before the digit, so ASRL/dev comes ahead of
  // ASRL1.
  const auto resources = FindInstrumentResources(found.Get());
  EXPECT_EQ(found->m_Expression, u"?*::INSTR");
  EXPECT_THAT(resources, ElementsAre(u"ASRL/dev/ttyUSB0::INSTR", u"ASRL1::INSTR", u"gpib0::1::INSTR",
                                     u"USB0::0x1234::0x5678::SN1::INSTR"));
  // The result is an index into the sorted list, found without regard to case, and the first match
  // wins: ASRL fits entries 0 and 1 and gives 0. An empty prefix gives -1 although every name
  // begins with it.
  EXPECT_EQ(FindResourceByPrefix(resources, u"GPIB0::1::INSTR"), 2);
  EXPECT_EQ(FindResourceByPrefix(resources, u"ASRL"), 0);
  EXPECT_EQ(FindResourceByPrefix(resources, u"GPIB0::2::INSTR"), -1);
  EXPECT_EQ(FindResourceByPrefix(resources, u""), -1);

  // No resources present, a failing library, no library at all.
  for (HRESULT failure : {E_VISA_RSRC_NFOUND, E_VISA_SYSTEM_ERROR}) {
    auto none = vek::com::MakeObject<FakeResourceManager>(failure, std::vector<std::u16string>{});
    EXPECT_THAT(FindInstrumentResources(none.Get()), IsEmpty());
  }
  // A search that succeeds with an array of no elements takes a different path from a failure code
  // with a null list; both must end in an empty result.
  auto emptyList = vek::com::MakeObject<FakeResourceManager>(S_OK, std::vector<std::u16string>{});
  EXPECT_THAT(FindInstrumentResources(emptyList.Get()), IsEmpty());
  EXPECT_THAT(FindInstrumentResources(nullptr), IsEmpty());
}

}  // namespace
