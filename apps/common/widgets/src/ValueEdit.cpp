#include "appwidgets/ValueEdit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>

#include "appcommon/Prompt.h"
#include "appwidgets/QtText.h"

namespace vek::app {
namespace {

// The character a key press stands for, as the key filter sees it: the
// control codes for the Ctrl shortcuts, 8 for backspace; 0 for keys without
// a character (arrows, Delete, Tab), which keep their usual handling.
char32_t KeyCharacter(const QKeyEvent& event) {
  if (event.modifiers() & Qt::ControlModifier) {
    switch (event.key()) {
      case Qt::Key_A: return 1;
      case Qt::Key_C: return 3;
      case Qt::Key_V: return 22;
      case Qt::Key_X: return 24;
      case Qt::Key_Z: return 26;
      default: return 0;
    }
  }
  if (event.key() == Qt::Key_Backspace) return 8;
  const QString text = event.text();
  if (text.isEmpty()) return 0;
  const uint code = text.toUcs4().value(0);
  return code < 32 ? 0 : code;
}

}  // namespace

CValueEdit::CValueEdit(QWidget* parent) : QLineEdit(parent) {}

CValueEdit::CValueEdit(const CLocaleInfo& separators, QWidget* parent)
    : QLineEdit(parent), m_Core(separators) {}

void CValueEdit::ShowText(const std::u16string& text) {
  setText(ToQString(text));
}

void CValueEdit::SetIntRange(std::int32_t min, std::int32_t max, bool hexadecimal, int digits,
                             bool redisplay) {
  if (auto text = m_Core.SetIntRange(min, max, hexadecimal, digits, redisplay)) ShowText(*text);
}

void CValueEdit::SetFloatRange(float min, float max, int digits, bool redisplay) {
  if (auto text = m_Core.SetFloatRange(min, max, digits, redisplay)) ShowText(*text);
}

void CValueEdit::SetUnitExponent(int exponent, QLabel* unitLabel) {
  SetUnitExponent(exponent, unitLabel, unitLabel ? FromQString(unitLabel->text()) : u"");
}

void CValueEdit::SetUnitExponent(int exponent, QLabel* unitLabel, std::u16string_view labelText) {
  const std::u16string label = m_Core.SetUnitExponent(exponent, labelText);
  if (unitLabel) unitLabel->setText(ToQString(label));
}

void CValueEdit::SetInt(std::int32_t value) { ShowText(m_Core.SetInt(value)); }

std::int32_t CValueEdit::GetInt() const { return m_Core.GetInt(FromQString(text())); }

void CValueEdit::SetFloat(float value) { ShowText(m_Core.SetFloat(value)); }

float CValueEdit::GetFloat() const { return m_Core.GetFloat(FromQString(text())); }

bool CValueEdit::Validate() {
  // A field the user cannot see or reach keeps its text: resetting it would
  // change stored data behind the user's back.
  if (!isVisibleTo(window()) || !isEnabled()) return true;
  const VALIDATION outcome = m_Core.Validate(FromQString(text()), true);
  if (outcome.Passes()) return true;
  FocusAndSelect();
  Prompt().Beep();
  return false;
}

QString CValueEdit::GetRangeText() const { return ToQString(m_Core.GetRangeText()); }

void CValueEdit::FocusAndSelect() {
  setFocus(Qt::OtherFocusReason);
  selectAll();
}

void CValueEdit::Modified() {
  if (m_OnModified) m_OnModified();
}

void CValueEdit::keyPressEvent(QKeyEvent* event) {
  const char32_t c = KeyCharacter(*event);
  if (c == 0) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const KEYDECISION decision = m_Core.OnChar(c);
  switch (decision.Action) {
    case EKeyAction::kPass:
      if (c == 8) {
        QLineEdit::keyPressEvent(event);
      } else {
        insert(QString(QChar(decision.Character)));
      }
      break;
    case EKeyAction::kPostDecimal: insert(QString(QChar(decision.Character))); break;
    case EKeyAction::kSelectAll: selectAll(); break;
    case EKeyAction::kCopy: copy(); break;
    case EKeyAction::kPaste: paste(); break;
    case EKeyAction::kCut: cut(); break;
    case EKeyAction::kUndo: undo(); break;
    case EKeyAction::kBeep: Prompt().Beep(); break;
  }
  event->accept();
  // A '.' marks the document through the decimal character put in its place.
  if (decision.MarkModified || (decision.Action == EKeyAction::kPostDecimal && m_Core.GetNotify()))
    Modified();
}

bool CValueEdit::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) setToolTip(GetRangeText());
  return QLineEdit::event(event);
}

}  // namespace vek::app
