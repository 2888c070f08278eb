#include "trellan/StepText.h"

#include <array>

#include "appcommon/NumberText.h"

namespace vek::trellan {
namespace {

char* Put(char* out, char c) {
  *out = c;
  return out + 1;
}

char* PutTime(char* out, const STEPDATA& step) {
  out = Put(out, '[');
  out = app::FormatDecimalTo(out, step.Hours);
  out = Put(out, ':');
  out = app::FormatDecimalTo(out, step.Minutes);
  out = Put(out, ':');
  out = app::FormatFloatTextTo(out, step.Seconds, 3);
  return Put(out, ']');
}

bool ScanTime(app::CTextScanner& scan, STEPDATA& step) {
  return scan.Literal('[') && scan.UShort(step.Hours) && scan.Literal(':') &&
         scan.UShort(step.Minutes) && scan.Literal(':') && scan.Float(step.Seconds, true) &&
         scan.Literal(']');
}

}  // namespace

char* FormatStepTo(char* out, const STEPDATA& step, bool fast) {
  out = app::FormatFloatTextTo(out, step.Value, 4);
  out = Put(out, ',');
  if (fast) {
    out = app::FormatDecimalTo(out, step.Input);
    out = Put(out, ',');
    out = app::FormatDecimalTo(out, step.Trig);
    out = Put(out, ',');
    return PutTime(out, step);
  }
  out = PutTime(out, step);
  for (int flag : {step.Input, step.Ramp, step.Trig, step.Pause}) {
    out = Put(out, ',');
    out = app::FormatDecimalTo(out, flag);
  }
  return out;
}

std::string FormatStep(const STEPDATA& step, bool fast) {
  std::array<char, kStepTextCapacity> buffer;
  char* end = FormatStepTo(buffer.data(), step, fast);
  return std::string(buffer.data(), end);
}

STEPDATA ScanStep(std::string_view text, bool fast) {
  STEPDATA step;
  app::CTextScanner scan(text);
  if (!scan.Float(step.Value, true) || !scan.Literal(',')) return step;
  if (fast) {
    if (scan.Int(step.Input) && scan.Literal(',') && scan.Int(step.Trig) && scan.Literal(','))
      ScanTime(scan, step);
    return step;
  }
  if (ScanTime(scan, step) && scan.Literal(',') && scan.Int(step.Input) && scan.Literal(',') &&
      scan.Int(step.Ramp) && scan.Literal(',') && scan.Int(step.Trig) && scan.Literal(','))
    scan.Int(step.Pause);
  return step;
}

}  // namespace vek::trellan
