/*
 * Sends prompts to one service shared by the whole process: the installed one, or a fallback that
 * prints to stderr and answers with the first button. CRecordingPrompt installs itself for its
 * lifetime, keeps what was shown and answers from a queue, then with the first button once the
 * queue is empty.
 */
#include "appcommon/Prompt.h"

#include <cstdio>

#include "sys/utf.h"

namespace vek::app {
namespace {

class CStdErrPrompt : public IPromptService {
 public:
  EPromptResult Message(std::u16string_view text, EPromptButtons buttons, EPromptIcon) override {
    const std::string line = sys::Utf16ToUtf8(text);
    std::fprintf(stderr, "%s\n", line.c_str());
    return FirstButton(buttons);
  }
  void Beep() override {}
};

CStdErrPrompt g_StdErr;
IPromptService* g_Service = nullptr;

}  // namespace

EPromptResult FirstButton(EPromptButtons buttons) {
  switch (buttons) {
    case EPromptButtons::YesNo:
    case EPromptButtons::YesNoCancel:
      return EPromptResult::Yes;
    case EPromptButtons::RetryCancel:
      return EPromptResult::Retry;
    case EPromptButtons::Ok:
    case EPromptButtons::OkCancel:
      break;
  }
  return EPromptResult::Ok;
}

IPromptService& Prompt() { return g_Service ? *g_Service : g_StdErr; }

void SetPromptService(IPromptService* service) { g_Service = service; }

// Recorders nest like a stack: each puts back the service it found, so they must be destroyed in
// reverse order of construction.
CRecordingPrompt::CRecordingPrompt() : m_Previous(g_Service) { g_Service = this; }

CRecordingPrompt::~CRecordingPrompt() { g_Service = m_Previous; }

EPromptResult CRecordingPrompt::Message(std::u16string_view text, EPromptButtons buttons, EPromptIcon icon) {
  m_Shown.push_back({std::u16string(text), buttons, icon});
  if (m_Answers.empty()) return FirstButton(buttons);
  const EPromptResult answer = m_Answers.front();
  m_Answers.pop_front();
  return answer;
}

}  // namespace vek::app
