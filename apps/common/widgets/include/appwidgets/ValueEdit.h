#pragma once
// CValueEdit: the one numeric input field of both programs. The decisions
// (key filter, display and parse in the user's separators, range check, range
// text) are CValueEditCore's; this widget shows them, beeps through the prompt
// service and tells its owner when typing changed the document.
#include <QLineEdit>
#include <QPointer>
#include <functional>

#include "appcommon/ValueEditCore.h"

class QLabel;

namespace vek::app {

class CValueEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CValueEdit(QWidget* parent = nullptr);
  CValueEdit(const CLocaleInfo& separators, QWidget* parent);

  void SetIntRange(std::int32_t min, std::int32_t max, bool hexadecimal = false, int digits = 0,
                   bool redisplay = false);
  void SetFloatRange(float min, float max, int digits, bool redisplay = false);
  // Stores the exponent and rewrites the label's '!' into the unit prefix.
  void SetUnitExponent(int exponent, QLabel* unitLabel);
  // The same for a new label text: the label is set once, to its final text,
  // so a label that keeps its text is neither laid out nor repainted.
  void SetUnitExponent(int exponent, QLabel* unitLabel, std::u16string_view labelText);

  void SetInt(std::int32_t value);
  std::int32_t GetInt() const;
  void SetFloat(float value);
  float GetFloat() const;

  // Range check. Visible and enabled: an invalid text takes the focus with
  // its text selected, beeps and says in the status bar what it takes
  // (false). A hidden or disabled field never
  // refuses and is left as it is: the user cannot see or reach it.
  bool Validate();
  // Whether the text is within the range, with no focus, beep or message.
  bool IsInRange() const;
  QString GetRangeText() const;
  // Why the field refuses its text: "<label>: <min> to <max> <unit>", the
  // label being the one whose buddy the field is.
  QString RefusalText() const;
  // Why a typed or pasted character is refused: "<label>: \"e\" cannot be
  // typed here: ..."
  QString CharacterRefusalText(char32_t c) const;
  // "<min> to <max> <unit>" alone.
  QString RangeReason() const;
  // The name refusals give the field where its label does not name it alone
  // (one label over several fields); empty: the label's text.
  void SetFieldName(const QString& name) { m_FieldName = name; }
  void FocusAndSelect();

  // Called whenever the user changes the text while notify is on (the
  // document becomes modified); Ctrl+V, Ctrl+X and Ctrl+Z call it even when
  // nothing changed.
  void SetModifiedHandler(std::function<void()> handler) { m_OnModified = std::move(handler); }
  void SetNotify(bool notify) { m_Core.SetNotify(notify); }

  const CValueEditCore& Core() const { return m_Core; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void ShowText(const std::u16string& text);
  void Modified();
  void OnTextEdited();

  CValueEditCore m_Core;
  std::function<void()> m_OnModified;
  QPointer<QLabel> m_UnitLabel;
  // Set while the key filter handles a key: it marks the change itself.
  bool m_FilteringKey = false;
  // Set while a value is put into the field.
  bool m_Showing = false;
  // Set from a refusal until the text is valid again.
  bool m_Refused = false;
  QString m_FieldName;
};

}  // namespace vek::app
