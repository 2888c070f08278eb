#pragma once
// The upload of sequence programs to one channel of the instrument through
// the driver: for each chosen program its header settings and memo (the
// program part) and then every step (the step part). Runs on the calling
// thread, which must have COM initialised; reports each program and step
// through callbacks and stops after the step in progress once `abort` is set.
// No window code: the Transfer page shows what the callbacks report.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "trellan/DriverAccess.h"
#include "trellan/Program.h"

namespace vek::trellan {

// The driver's program mode of a mode text (letter case ignored); -1 for a
// text the driver does not know (it refuses -1).
LONG ModeToDriverEnum(std::u16string_view mode);

// Programs a model type offers: the frame only the fast program, the older
// 8T and 8TK models 1 to 7 and the fast one, every other type all eleven.
bool IsProgramOffered(LONG modelType, int number);

// Steps the upload sends of a program: a normal program all of its steps,
// the fast program its end address but never more than it holds.
int StepsToSend(const CProgram& program);

struct UPLOADREQUEST {
  std::u16string Resource;     // the options' IoResource
  std::u16string Channel;      // a name of the driver's channel collection
  bool ProgramPart = true;
  bool StepPart = true;
  bool AllPrograms = false;    // otherwise only `Program`
  int Program = 0;             // 1 to 11
};

enum class EUploadEnd {
  kNothingChosen,  // neither part chosen: nothing happened
  kNoChannel,      // refused: no channel chosen
  kNothingToSend,  // every chosen program was skipped; the session is closed
  kCompleted,
  kAborted,  // stopped after a step; the session is closed
  kFailed,   // a driver call failed; Error holds its description
};

struct UPLOADRESULT {
  EUploadEnd End = EUploadEnd::kNothingChosen;
  std::vector<int> Sent;          // programs uploaded to the end
  std::vector<int> NotOffered;    // skipped: the instrument has no such program
  std::vector<int> Empty;         // skipped: no steps to send
  std::u16string Error;
};

// What the upload reports as it goes; any member may be empty. They run on
// the upload's thread, the abort flag is read right after each Step call.
struct CUploadProgress {
  std::function<void(int program)> Program;  // a program starts
  std::function<void(int steps)> Range;      // steps it will send (the driver's count)
  std::function<void(int step)> Step;        // a step has been sent
};

class CProgramUpload {
 public:
  // Takes a copy of the programs, so the document may change (or go) while
  // the upload runs elsewhere.
  explicit CProgramUpload(const CProgramContainer& programs, DriverFactory factory = CreateDriverRoot);
  ~CProgramUpload();
  CProgramUpload(const CProgramUpload&) = delete;
  CProgramUpload& operator=(const CProgramUpload&) = delete;

  UPLOADRESULT Run(const UPLOADREQUEST& request, const CUploadProgress& progress, const std::atomic<bool>& abort) const;

 private:
  const CProgram* ProgramAt(int number) const;

  std::vector<std::unique_ptr<CProgram>> m_Programs;
  DriverFactory m_Factory;
};

// The names of the channel collection of the instrument at `resource`, in
// collection order; what was read before a failure (nothing is shown).
std::vector<std::u16string> ListInputChannels(std::u16string_view resource, const DriverFactory& factory = CreateDriverRoot);

}  // namespace vek::trellan
