#include "appwidgets/ValueEdit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QValidator>

#include "appcommon/Prompt.h"
#include "appwidgets/QtText.h"
#include "appwidgets/StatusReason.h"
#include "appwidgets/ValidateBases.h"

namespace vek::app {
namespace {

// The character a key press stands for, as the key filter sees it: the
// control codes for the Ctrl shortcuts, 8 for backspace; 0 for keys without
// a character (arrows, Home, End, Delete, Tab, Redo, Ctrl+Backspace), which
// keep their usual handling. X11 gives Delete the text "\x7f".
char32_t KeyCharacter(const QKeyEvent& event) {
  if (event.matches(QKeySequence::Redo)) return 0;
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
  return code < 32 || code == 127 ? 0 : code;
}

// The key filter applied to text that arrives whole (paste, drop, undo): a
// '.' becomes the user's decimal as it would when typed; any character a
// key would be refused for refuses the whole change, which then does not
// happen.
class CValueEditValidator : public QValidator {
 public:
  CValueEditValidator(const CValueEditCore& core, QObject* parent) : QValidator(parent), m_Core(core) {}

  State validate(QString& text, int&) const override {
    m_Refused = 0;
    for (QChar& c : text) {
      const KEYDECISION decision = m_Core.OnChar(c.unicode());
      if (decision.Action == EKeyAction::kPostDecimal) {
        c = QChar(decision.Character);
      } else if (decision.Action != EKeyAction::kPass || c.unicode() == 8) {
        m_Refused = c.unicode();
        return Invalid;
      }
    }
    return Acceptable;
  }
  // The character the last refused change was refused for; 0: none.
  char32_t Refused() const { return m_Refused; }

 private:
  const CValueEditCore& m_Core;
  mutable char32_t m_Refused = 0;
};

}  // namespace

CValueEdit::CValueEdit(QWidget* parent) : CValueEdit(CLocaleInfo(), parent) {}

CValueEdit::CValueEdit(const CLocaleInfo& separators, QWidget* parent) : QLineEdit(parent), m_Core(separators) {
  auto* validator = new CValueEditValidator(m_Core, this);
  setValidator(validator);
  connect(this, &QLineEdit::textEdited, this, &CValueEdit::OnTextEdited);
  connect(this, &QLineEdit::inputRejected, this, [this, validator] {
    if (m_Showing) return;
    Prompt().Beep();
    if (validator->Refused() != 0) ShowStatusReason(this, CharacterRefusalText(validator->Refused()));
  });
  // The refusal's reason goes once the field holds a valid value.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (m_Refused && IsInRange()) {
      m_Refused = false;
      ClearStatusReasonWithin(this);
    }
  });
}

void CValueEdit::ShowText(const std::u16string& text) {
  // A value the filter would not take from a key (a NaN read from a file) is
  // shown as it is, without a beep; validation then judges it.
  m_Showing = true;
  setText(ToQString(text));
  m_Showing = false;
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
  m_UnitLabel = unitLabel;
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
  ShowStatusReason(this, RefusalText());
  m_Refused = true;
  return false;
}

bool CValueEdit::IsInRange() const { return m_Core.IsValidText(FromQString(text())); }

QString CValueEdit::GetRangeText() const { return ToQString(m_Core.GetRangeText()); }

QString CValueEdit::RefusalText() const {
  const QString reason = RangeReason();
  const QString name = m_FieldName.isEmpty() ? BuddyLabelText(this) : m_FieldName;
  return name.isEmpty() ? reason : name + QStringLiteral(": ") + reason;
}

QString CValueEdit::CharacterRefusalText(char32_t c) const {
  const QString reason = ToQString(m_Core.RefusedCharacterReason(c));
  const QString name = m_FieldName.isEmpty() ? BuddyLabelText(this) : m_FieldName;
  return name.isEmpty() ? reason : name + QStringLiteral(": ") + reason;
}

QString CValueEdit::RangeReason() const {
  QString reason = GetRangeText().replace(QStringLiteral(" ~ "), QStringLiteral(" to "));
  if (m_UnitLabel) {
    QString unit = m_UnitLabel->text();
    unit.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    if (!unit.isEmpty()) reason += QLatin1Char(' ') + unit;
  }
  return reason;
}

void CValueEdit::FocusAndSelect() {
  setFocus(Qt::OtherFocusReason);
  selectAll();
}

void CValueEdit::Modified() {
  if (m_OnModified) m_OnModified();
}

void CValueEdit::OnTextEdited() {
  if (!m_FilteringKey && m_Core.GetNotify()) Modified();
}

void CValueEdit::keyPressEvent(QKeyEvent* event) {
  const char32_t c = KeyCharacter(*event);
  if (c == 0) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const KEYDECISION decision = m_Core.OnChar(c);
  m_FilteringKey = true;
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
    case EKeyAction::kBeep:
      // Refused, never dropped without a word: the user sees which
      // character did not go in and why.
      Prompt().Beep();
      ShowStatusReason(this, CharacterRefusalText(c));
      break;
  }
  m_FilteringKey = false;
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
