#pragma once
// The frame of a control's about box: the icon at the top left, the caller's
// lines beside it, OK below; the dialog keeps the size its contents need.
#include <QString>

class QDialog;
class QPixmap;
class QVBoxLayout;

namespace vek::ctlcommon {

// Lays out `dialog` and returns the column that takes the text lines.
QVBoxLayout* LayOutAboutBox(QDialog& dialog, const QString& title, const QPixmap& icon);

}  // namespace vek::ctlcommon
