#pragma once
// The control's visible part: the current frame at the top-left corner on the
// button face colour, unscaled, and the timer that steps the frames.
#include <vector>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "glimra_core.h"

namespace vek::glimra {

class GlimraWidget final : public QWidget {
 public:
  // core must outlive the widget (the control deletes its widget first).
  GlimraWidget(GlimraCore* core, QWidget* parent);
  ~GlimraWidget() override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Follow(bool running, std::chrono::milliseconds period);

  GlimraCore* core_;
  std::vector<QImage> frames_;
  QTimer* timer_;  // child "frameTimer"
};

}  // namespace vek::glimra
