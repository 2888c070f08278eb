/*
 * Sends programs to an instrument through its driver, and lists the names of its input channels.
 * The constructor takes deep copies of the programs, so later edits to the container don't reach
 * an upload. Run opens the driver, sorts the requested numbers into not offered, empty and chosen,
 * and hands each chosen program to CUploadRun, which puts the settings first and then sends the
 * steps one by one. A failed driver call throws and ends the run as kFailed; the abort flag is
 * polled after steps and programs and ends it as kAborted.
 */
#include "trellan/ProgramUpload.h"

#include <algorithm>
#include <array>
#include <new>

#include "appcommon/WideText.h"
#include "com/errorinfo.h"
#include "com/throw_if_failed.h"
#include "trellan/ModelTraits.h"
#include "trellan/StepData.h"

namespace vek::trellan {
namespace {

using vek::com::Bstr;
using vek::com::ComPtr;

struct MODEROW {
  std::u16string_view Text;
  LONG Mode;
};
// The N and F forms of CC and CR share one driver mode; CV and CP have an N form only.
constexpr std::array<MODEROW, 6> kModes{{
    {u"NCC", QuelmorVekProgramModeCC},
    {u"FCC", QuelmorVekProgramModeCC},
    {u"NCR", QuelmorVekProgramModeCR},
    {u"FCR", QuelmorVekProgramModeCR},
    {u"NCV", QuelmorVekProgramModeCV},
    {u"NCP", QuelmorVekProgramModeCP},
}};

// VARIANT_TRUE is -1, so a flag stored as 1 can't be passed on as it is.
VARIANT_BOOL Flag(int value) { return value != 0 ? VARIANT_TRUE : VARIANT_FALSE; }

using vek::com::ThrowIfFailed;

// Does without CopyFrom's padding and its clamp of EndAdrs, so a fast program without steps stays
// empty and Run can report it as such.
std::unique_ptr<CProgram> Snapshot(const CProgram& source) {
  auto copy = std::make_unique<CProgram>();
  copy->Number = source.Number;
  copy->AssignFields(source);
  const int count = source.Steps.GetCount();
  for (int i = 0; i < count; ++i)
    if (const STEPDATA* step = source.Steps.GetAt(i)) copy->Steps.Add(std::make_unique<STEPDATA>(*step));
  return copy;
}

class CUploadRun {
 public:
  CUploadRun(const UPLOADREQUEST& request, const CUploadProgress& progress, const std::atomic<bool>& abort)
      : m_Request(request), m_Progress(progress), m_Abort(abort) {}

  // Sends one program; false when the user aborted during its steps.
  bool SendProgram(IQuelmorVekInput* input, const CProgram& program) {
    const int number = program.Number;
    if (m_Progress.Program) m_Progress.Program(number);
    ComPtr<IQuelmorVekPrograms> programs;
    ThrowIfFailed<CDriverFailure>(input->get_Programs(programs.GetAddressOf()));
    ComPtr<IQuelmorVekProgram> item;
    ThrowIfFailed<CDriverFailure>(programs->get_Item(number, item.GetAddressOf()));
    ComPtr<IQuelmorVekProgram2> driverProgram;
    ThrowIfFailed<CDriverFailure>(item->QueryInterface(IID_PPV_ARGS(driverProgram.GetAddressOf())));

    ThrowIfFailed<CDriverFailure>(
        driverProgram->put_Mode(static_cast<QuelmorVekProgramModeEnum>(ModeToDriverEnum(program.Mode))));
    ThrowIfFailed<CDriverFailure>(
        driverProgram->put_CurrentRange(static_cast<QuelmorVekRangeTypeEnum>(program.Crange)));
    ThrowIfFailed<CDriverFailure>(
        driverProgram->put_VoltageRange(static_cast<QuelmorVekRangeTypeEnum>(program.Vrange)));
    ThrowIfFailed<CDriverFailure>(driverProgram->put_LastInputEnabled(Flag(program.LastInput)));
    ThrowIfFailed<CDriverFailure>(driverProgram->put_LastInputValue(program.LastValue));
    ThrowIfFailed<CDriverFailure>(driverProgram->put_Loop(program.Loop));
    ThrowIfFailed<CDriverFailure>(driverProgram->put_ChainTo(program.Chain));
    const int held = StepsToSend(program);
    ThrowIfFailed<CDriverFailure>(driverProgram->put_StepCount(held));
    ThrowIfFailed<CDriverFailure>(driverProgram->put_Time(DecimalOf(program.TimeSlice)));
    ThrowIfFailed<CDriverFailure>(driverProgram->put_Memo(Bstr(program.Memo)));
    // The settings above are put on the driver object in either case; ProgramPart decides only
    // whether Send2 is called.
    if (m_Request.ProgramPart) ThrowIfFailed<CDriverFailure>(driverProgram->Send2());

    LONG count = 0;
    ThrowIfFailed<CDriverFailure>(driverProgram->get_StepCount(&count));
    if (m_Progress.Range) m_Progress.Range(static_cast<int>(count));
    if (!m_Request.StepPart) return true;
    // The driver's count is read anew for every step; the steps sent never
    // go past what the program holds.
    for (LONG s = 1; s <= std::min<LONG>(count, held); ++s) {
      // The driver numbers steps from 1, the program from 0. As s never exceeds held, the index
      // stays within the steps.
      const STEPDATA& data = *program.Steps.GetAt(static_cast<int>(s - 1));
      ComPtr<IQuelmorVekSteps> steps;
      ThrowIfFailed<CDriverFailure>(driverProgram->get_Steps(steps.GetAddressOf()));
      ComPtr<IQuelmorVekStep> step;
      ThrowIfFailed<CDriverFailure>(steps->get_Item(s, step.GetAddressOf()));
      ThrowIfFailed<CDriverFailure>(step->put_Value(data.Value));
      ThrowIfFailed<CDriverFailure>(step->put_Time(TimeToSeconds(data.Hours, data.Minutes, data.Seconds)));
      ThrowIfFailed<CDriverFailure>(step->put_Ramp(Flag(data.Ramp)));
      ThrowIfFailed<CDriverFailure>(step->put_Enabled(Flag(data.Input)));
      ThrowIfFailed<CDriverFailure>(step->put_Trigger(Flag(data.Trig)));
      ThrowIfFailed<CDriverFailure>(step->put_Pause(Flag(data.Pause)));
      ThrowIfFailed<CDriverFailure>(step->Send());
      if (m_Progress.Step) m_Progress.Step(static_cast<int>(s));
      // Polled after the step was sent and reported, so a step is not cut short. An abort seen
      // after the last step also returns false, which keeps the program out of Sent.
      if (m_Abort.load()) return false;
      ThrowIfFailed<CDriverFailure>(driverProgram->get_StepCount(&count));
    }
    return true;
  }

 private:
  // These refer to the arguments of Run, so an object of this class must not outlive that call.
  const UPLOADREQUEST& m_Request;
  const CUploadProgress& m_Progress;
  const std::atomic<bool>& m_Abort;
};

}  // namespace

// Ignores case, so "ncc" finds the CC mode; -1 stands for a text that no row holds.
LONG ModeToDriverEnum(std::u16string_view mode) {
  for (const MODEROW& row : kModes)
    if (app::EqualsNoCase(row.Text, mode)) return row.Mode;
  return -1;
}

// The fast program is offered whatever the model. With a LastNormal of 7, program 7 is offered and
// 8 is not; with 0, only the fast program remains.
bool IsProgramOffered(LONG modelType, int number) {
  if (number == kFastProgram) return true;
  if (number < 1 || number >= kFastProgram) return false;
  return number <= ModelTraitsOf(modelType).LastNormal;
}

// A fast program can hold steps past its end: with 50 held, an EndAdrs of 3 gives 3 and one of 60
// gives 50.
int StepsToSend(const CProgram& program) {
  const int held = program.Steps.GetCount();
  return program.IsFast() ? std::min<int>(program.EndAdrs, held) : held;
}

CProgramUpload::CProgramUpload(const CProgramContainer& programs, DriverFactory factory)
    : m_Factory(std::move(factory)) {
  for (int i = 0; i < programs.GetCount(); ++i)
    if (const CProgram* program = programs.GetAt(i)) m_Programs.push_back(Snapshot(*program));
}

CProgramUpload::~CProgramUpload() = default;

const CProgram* CProgramUpload::ProgramAt(int number) const {
  for (const auto& program : m_Programs)
    if (program->Number == number) return program.get();
  return nullptr;
}

UPLOADRESULT CProgramUpload::Run(const UPLOADREQUEST& request, const CUploadProgress& progress,
                                 const std::atomic<bool>& abort) const {
  // Outlives the interface pointers, which are declared inside the try block and released when it
  // is left.
  CComUsage com;
  UPLOADRESULT result;
  // With neither part requested the driver isn't opened, and End keeps its default.
  if (!request.ProgramPart && !request.StepPart) return result;
  if (request.Channel.empty()) {
    result.End = EUploadEnd::kNoChannel;
    return result;
  }
  try {
    ComPtr<IQuelmorVek> root;
    ThrowIfFailed<CDriverFailure>(m_Factory(&root));
    if (!root) ThrowIfFailed<CDriverFailure>(E_POINTER);
    ThrowIfFailed<CDriverFailure>(InitializeDriver(root.Get(), request.Resource));
    QuelmorVekModelTypeEnum modelType = QuelmorVekModelTypeUnknown;
    ThrowIfFailed<CDriverFailure>(root->get_ModelType(&modelType));
    ComPtr<IQuelmorVekInputs> inputs;
    ThrowIfFailed<CDriverFailure>(root->get_Inputs(inputs.GetAddressOf()));
    ComPtr<IQuelmorVekInput> input;
    ThrowIfFailed<CDriverFailure>(inputs->get_Item(Bstr(request.Channel), input.GetAddressOf()));

    std::vector<const CProgram*> chosen;
    const int first = request.AllPrograms ? 1 : request.Program;
    const int last = request.AllPrograms ? kProgramCount : request.Program;
    for (int number = first; number <= last; ++number) {
      const CProgram* program = ProgramAt(number);
      // Tested before the program is looked at, so a number the model lacks counts as not offered
      // even when its program is missing or has no steps.
      if (!IsProgramOffered(modelType, number))
        result.NotOffered.push_back(number);
      else if (!program || StepsToSend(*program) == 0)
        result.Empty.push_back(number);
      else
        chosen.push_back(program);
    }

    // Provisional: an abort or an exception further down replaces it.
    result.End = chosen.empty() ? EUploadEnd::kNothingToSend : EUploadEnd::kCompleted;
    CUploadRun run(request, progress, abort);
    for (const CProgram* program : chosen) {
      if (!run.SendProgram(input.Get(), *program)) {
        result.End = EUploadEnd::kAborted;
        break;
      }
      result.Sent.push_back(program->Number);
      // SendProgram doesn't look at the flag when no steps are requested, so this is where such a
      // run stops. The program just sent is already in Sent.
      if (abort.load()) {
        result.End = EUploadEnd::kAborted;
        break;
      }
    }
    input = nullptr;
    inputs = nullptr;
    root->Close();
    SetErrorInfo(0, nullptr);
  } catch (const CDriverFailure& failure) {
    // The lists are kept, unlike in the instrument check, so Sent still names the programs
    // completed before the failure.
    result.End = EUploadEnd::kFailed;
    result.Error = failure.text;
  } catch (const std::bad_alloc&) {
    result.End = EUploadEnd::kFailed;
    result.Error = TakeErrorText(E_OUTOFMEMORY);
  }
  return result;
}

// Reports no errors: the caller gets the names read up to the failure, or an empty list if the
// driver can't be opened.
std::vector<std::u16string> ListInputChannels(std::u16string_view resource, const DriverFactory& factory) {
  CComUsage com;
  std::vector<std::u16string> names;
  try {
    ComPtr<IQuelmorVek> root;
    if (FAILED(factory(&root)) || !root || FAILED(InitializeDriver(root.Get(), resource))) {
      SetErrorInfo(0, nullptr);
      return names;
    }
    ComPtr<IQuelmorVekInputs> inputs;
    if (SUCCEEDED(root->get_Inputs(inputs.GetAddressOf())) && inputs) {
      LONG count = 0;
      // The count is asked for again before each name, so the loop follows a changed count and
      // ends when the call fails.
      for (LONG i = 1; SUCCEEDED(inputs->get_Count(&count)) && i <= count; ++i) {
        Bstr name;
        if (FAILED(inputs->get_Name(i, name.GetAddressOf()))) break;
        names.push_back(name.Str());
      }
    }
    inputs = nullptr;
    root->Close();
  } catch (const std::bad_alloc&) {
  }
  SetErrorInfo(0, nullptr);
  return names;
}

}  // namespace vek::trellan
