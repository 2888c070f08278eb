#pragma once
// The window bases of every dialog, form and property page of both programs:
// a range tooltip over each numeric field and one validation entry point,
// SaveAndValidate, which the frame, the splitter, the document and the
// property sheets ask before a page, pane or document may be left, switched
// or saved.
#include <QDialog>
#include <QWidget>

namespace vek::app {

class CValueEdit;

// Asks every numeric field below parent in focus (tab) order to validate
// itself; stops at the first that refuses (it has the focus and has beeped).
bool ValidateValueEdits(QWidget* parent);
// The numeric fields of parent that are neither hidden on it nor disabled
// and whose text is out of range, in the order ValidateValueEdits meets them
// (parent itself may be a page behind another tab); nothing is touched.
QList<CValueEdit*> FieldsOutOfRange(QWidget* parent);
// The range text of the numeric field child, or empty for any other widget.
QString RangeToolTip(QWidget* child);
// Says in the status bar of the main window that `from` belongs to (a tool
// window's owner's) why `from` refused something; the text stays until the
// cause goes (StatusReason.h).
void ShowStatusReason(QWidget* from, const QString& reason);
// The text of the label whose buddy `field` is, without its '&' marks and
// any trailing colon; empty when none.
QString BuddyLabelText(const QWidget* field);

class CValidateDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CValidateDialog(QWidget* parent = nullptr);

  virtual QString GetToolTipText(QWidget* child) const { return RangeToolTip(child); }
  virtual bool SaveAndValidate() { return true; }
};

// A right-hand form. OnInitialUpdate runs when the form is put in place and
// again whenever the document was replaced (New, Open).
class CValidateFormView : public QWidget {
  Q_OBJECT

 public:
  explicit CValidateFormView(QWidget* parent = nullptr);

  virtual void OnInitialUpdate() {}
  virtual bool SaveAndValidate() { return true; }
  virtual QString GetToolTipText(QWidget* child) const { return RangeToolTip(child); }

  int GetItemNumber() const { return m_ItemNumber; }
  void SetItemNumber(int number) { m_ItemNumber = number; }

 private:
  int m_ItemNumber = 0;
};

// A page of a property sheet or of a form's tab sheet.
class CValidatePropPage : public QWidget {
  Q_OBJECT

 public:
  explicit CValidatePropPage(const QString& caption, QWidget* parent = nullptr);

  const QString& Caption() const { return m_Caption; }

  // Refill the page's controls from the document.
  virtual void RefreshFromDocument() = 0;
  // Called before the sheet attaches another record.
  virtual void DetachFromDocument() = 0;
  virtual QString GetToolTipText(QWidget* child) const { return RangeToolTip(child); }
  virtual bool SaveAndValidate() { return true; }
  // Leaving the page: false keeps it.
  virtual bool OnKillActive() { return SaveAndValidate(); }
  virtual void OnSetActive() {}

 private:
  QString m_Caption;
};

}  // namespace vek::app
