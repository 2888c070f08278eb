#include "appcommon/Prompt.h"

#include <cstdio>

#include "sys/utf.h"

namespace vek::app {
namespace {

class CStdErrPrompt : public IPromptService {
 public:
  PromptResult Message(std::u16string_view text, PromptButtons buttons, PromptIcon) override {
    const std::string line = sys::Utf16ToUtf8(text);
    std::fprintf(stderr, "%s\n", line.c_str());
    return FirstButton(buttons);
  }
  void Beep() override {}
};

CStdErrPrompt g_StdErr;
IPromptService* g_Service = nullptr;

}  // namespace

PromptResult FirstButton(PromptButtons buttons) {
  switch (buttons) {
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel:
      return PromptResult::Yes;
    case PromptButtons::RetryCancel:
      return PromptResult::Retry;
    case PromptButtons::Ok:
    case PromptButtons::OkCancel:
      break;
  }
  return PromptResult::Ok;
}

IPromptService& Prompt() { return g_Service ? *g_Service : g_StdErr; }

void SetPromptService(IPromptService* service) { g_Service = service; }

CRecordingPrompt::CRecordingPrompt() : m_Previous(g_Service) { g_Service = this; }

CRecordingPrompt::~CRecordingPrompt() { g_Service = m_Previous; }

PromptResult CRecordingPrompt::Message(std::u16string_view text, PromptButtons buttons,
                                       PromptIcon icon) {
  m_Shown.push_back({std::u16string(text), buttons, icon});
  if (m_Answers.empty()) return FirstButton(buttons);
  const PromptResult answer = m_Answers.front();
  m_Answers.pop_front();
  return answer;
}

}  // namespace vek::app
