#pragma once
// The prompt service of the running programs: message boxes with the
// program's title as caption, and the desktop's beep. Installs itself for its
// lifetime. A text too long for the screen (a full instrument error list)
// scrolls inside a box that fits the screen.
#include <QString>
#include <memory>

#include "appcommon/Prompt.h"

class QDialog;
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

  // The box Message shows, not yet shown: a plain message box, or for a text
  // taller than the screen allows, a box of the same parts whose text
  // scrolls. Its exec() gives the QMessageBox::StandardButton pressed.
  static std::unique_ptr<QDialog> CreateBox(const QString& caption, const QString& text, EPromptButtons buttons,
                                            EPromptIcon icon, QWidget* parent);

 private:
  QString m_Caption;
};

}  // namespace vek::app
