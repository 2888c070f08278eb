#pragma once
// The prompt service of the running programs: message boxes with the
// program's title as caption, and the desktop's beep. Installs itself for its
// lifetime.
#include <QString>

#include "appcommon/Prompt.h"

class QWidget;

namespace vek::app {

class CQtPromptService : public IPromptService {
 public:
  explicit CQtPromptService(QString caption);
  ~CQtPromptService() override;
  CQtPromptService(const CQtPromptService&) = delete;
  CQtPromptService& operator=(const CQtPromptService&) = delete;

  EPromptResult Message(std::u16string_view text, EPromptButtons buttons, EPromptIcon icon) override;
  void Beep() override;

 private:
  QString m_Caption;
};

}  // namespace vek::app
