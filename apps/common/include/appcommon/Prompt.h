#pragma once
// The one place through which both programs ask the user something, tell them
// something, or beep. Windows install the real service at start-up; tests
// install a CRecordingPrompt that answers from a script and counts.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vek::app {

enum class EPromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class EPromptIcon { None, Information, Warning, Error, Question };
enum class EPromptResult { Ok, Cancel, Yes, No, Retry };

class IPromptService {
 public:
  virtual ~IPromptService() = default;
  // Shows text with the program's title as caption; returns the button pressed.
  virtual EPromptResult Message(std::u16string_view text, EPromptButtons buttons, EPromptIcon icon) = 0;
  virtual void Beep() = 0;
};

// The service in use. Until one is installed, messages go to standard error
// and are answered with the first button.
IPromptService& Prompt();
// Installs service (not owned); null puts the standard-error one back.
void SetPromptService(IPromptService* service);

// Installs itself for its lifetime; records every message and beep, and answers
// from a queue (the first button when the queue is empty).
class CRecordingPrompt : public IPromptService {
 public:
  struct SHOWN {
    std::u16string Text;
    EPromptButtons Buttons;
    EPromptIcon Icon;
  };

  CRecordingPrompt();
  ~CRecordingPrompt() override;
  CRecordingPrompt(const CRecordingPrompt&) = delete;
  CRecordingPrompt& operator=(const CRecordingPrompt&) = delete;

  EPromptResult Message(std::u16string_view text, EPromptButtons buttons, EPromptIcon icon) override;
  void Beep() override { ++m_Beeps; }

  void Answer(EPromptResult result) { m_Answers.push_back(result); }
  const std::vector<SHOWN>& Shown() const { return m_Shown; }
  int Beeps() const { return m_Beeps; }
  void Clear() {
    m_Shown.clear();
    m_Beeps = 0;
    m_Answers.clear();
  }

 private:
  IPromptService* m_Previous;
  std::vector<SHOWN> m_Shown;
  std::deque<EPromptResult> m_Answers;
  int m_Beeps = 0;
};

// The answer of a prompt that nobody answers: its first button.
EPromptResult FirstButton(EPromptButtons buttons);

}  // namespace vek::app
