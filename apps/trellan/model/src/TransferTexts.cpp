/*
 * Works out the figures shown for a program and puts together the texts of an upload.
 * ComputeProgramInfo goes through the steps once, and FormatProgramInfo lays the result out in
 * lines, turning zero-based addresses into numbers from 1. UploadStatusText gives the outcome in
 * one line; UploadMessageText starts from it, or from the error of a failed upload, and adds the
 * programs that were skipped.
 */
#include "trellan/TransferTexts.h"

#include <string>

#include "appcommon/Messages.h"
#include "text/number_text.h"
#include "appcommon/WideText.h"
#include "trellan/StepData.h"

namespace vek::trellan {
namespace {

constexpr std::u16string_view kNoChannel = u"Choose the input channel to upload to.";
constexpr std::u16string_view kNothingToSend = u"There is no program with steps to upload.";
constexpr std::u16string_view kNotOffered = u"Programs skipped, not offered by the instrument: ";
constexpr std::u16string_view kEmpty = u"Programs skipped, no steps: ";

std::u16string Number(long long value) {
  std::string text;
  text::AppendDecimal(text, value);
  return app::WidenAscii(text);
}

// Replaces the first %d only; a format without one comes back unchanged.
std::u16string ReplaceNumber(std::u16string_view format, int value) {
  std::u16string text(format);
  const std::size_t mark = text.find(u"%d");
  if (mark != std::u16string::npos) text.replace(mark, 2, Number(value));
  return text;
}

std::u16string NumberList(const std::vector<int>& numbers) {
  std::u16string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += u", ";
    text += Number(numbers[i]);
  }
  return text;
}

// An empty list adds nothing, not even a line break. Numbers 3 and 5 add the lead and "3, 5." on a
// line of their own.
void AppendSkipped(std::u16string& text, std::u16string_view lead, const std::vector<int>& numbers) {
  if (numbers.empty()) return;
  if (!text.empty()) text += u'\n';
  text += lead;
  text += NumberList(numbers);
  text += u'.';
}

}  // namespace

PROGRAMINFO ComputeProgramInfo(const CProgram& program) {
  PROGRAMINFO info;
  info.Steps = program.Steps.GetCount();
  // A double, so that adding up many float times loses less to rounding.
  double total = 0.0;
  for (int i = 0; i < info.Steps; ++i) {
    const STEPDATA* step = program.Steps.GetAt(i);
    if (!step) continue;
    // An address below zero means that no value was taken yet, so the first step sets both ends.
    // The strict comparisons keep the earliest address of equal values: 5, 2, 2 has its minimum at
    // index 1.
    if (info.MinAddress < 0 || step->Value < info.Min) {
      info.Min = step->Value;
      info.MinAddress = i;
    }
    if (info.MaxAddress < 0 || step->Value > info.Max) {
      info.Max = step->Value;
      info.MaxAddress = i;
    }
    total += TimeToSeconds(step->Hours, step->Minutes, step->Seconds);
  }
  // In a fast program each step lasts one time slice and the times stored in the steps don't
  // count: 20 steps at 0.1 take 2 seconds.
  info.TimePerLoop = program.IsFast() ? info.Steps * DecimalOf(program.TimeSlice) : total;
  return info;
}

std::u16string FormatProgramInfo(const PROGRAMINFO& info, const app::CLocaleInfo& locale) {
  std::string text = "Num Steps = ";
  text::AppendDecimal(text, info.Steps);
  text += "\nMin Value = ";
  // With no step found, the minimum and the maximum print as 0.000.
  text::AppendFixed(text, info.MinAddress < 0 ? 0.0 : info.Min, 3);
  text += " (at address ";
  text::AppendDecimal(text, info.MinAddress + 1);
  text += ")\nMax Value = ";
  text::AppendFixed(text, info.MaxAddress < 0 ? 0.0 : info.Max, 3);
  text += " (at address ";
  text::AppendDecimal(text, info.MaxAddress + 1);
  text += ")\nTotal Time / Loop = ";
  text::AppendFixed(text, info.TimePerLoop, 3);
  text += "\n";
  return locale.ToLocaleNumber(app::WidenAscii(text));
}

std::u16string ProgramOnlyText(int program) { return ReplaceNumber(u"Program #%d Only", program); }
std::u16string TransferringText(int program) { return ReplaceNumber(u"Transferring Program #%d...", program); }

std::u16string UploadStatusText(const UPLOADRESULT& result) {
  switch (result.End) {
    case EUploadEnd::kNothingChosen:
      return {};
    case EUploadEnd::kNoChannel:
      return std::u16string(kNoChannel);
    case EUploadEnd::kNothingToSend:
      return std::u16string(kNothingToSend);
    case EUploadEnd::kCompleted:
      return std::u16string(app::LoadMessage(app::IDS_TRANSFER_COMPLETED));
    // Both ends share this text; the reason for a failure appears only in UploadMessageText.
    case EUploadEnd::kAborted:
    case EUploadEnd::kFailed:
      return std::u16string(app::LoadMessage(app::IDS_TRANSFER_ABORTED));
  }
  return {};
}

std::u16string UploadMessageText(const UPLOADRESULT& result) {
  std::u16string text = result.End == EUploadEnd::kFailed ? result.Error : UploadStatusText(result);
  AppendSkipped(text, kNotOffered, result.NotOffered);
  AppendSkipped(text, kEmpty, result.Empty);
  return text;
}

}  // namespace vek::trellan
