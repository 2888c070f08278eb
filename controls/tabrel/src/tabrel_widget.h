#pragma once
// The control's visible part: its icon, drawn unscaled at the top-left corner
// on an opaque background (the control shows nothing else).
#include <QImage>
#include <QWidget>

namespace vek::tabrel {

// The control's 32 x 32 icon (also the about box's).
QImage TabrelIcon();

class TabrelWidget final : public QWidget {
 public:
  explicit TabrelWidget(QWidget* parent);
  QSize sizeHint() const override { return {32, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vek::tabrel
