#pragma once
// CAboutBox: the program's title, "Version %s" with the program's version and
// one line of our own, above an OK button.
#include <QDialog>

class QLabel;

namespace vek::app {

class CAboutBox : public QDialog {
  Q_OBJECT

 public:
  CAboutBox(const QString& title, const QString& version, const QString& note,
            QWidget* parent = nullptr);

  QString VersionText() const;

 private:
  QLabel* m_Version;
};

}  // namespace vek::app
