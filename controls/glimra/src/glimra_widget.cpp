/*
 * Draws the frames once, then shows the one at the core's index. Each timer tick steps the core
 * and asks for a repaint. Run and Stop come back from the core through Follow, which starts or
 * stops the timer.
 */
#include "glimra_widget.h"

#include <QPainter>

#include "frames.h"

namespace vek::glimra {

GlimraWidget::GlimraWidget(GlimraCore* core, QWidget* parent) : QWidget(parent), core_(core), timer_(new QTimer(this)) {
  timer_->setObjectName(QStringLiteral("frameTimer"));
  frames_.reserve(kFrameCount);
  for (int i = 0; i < core_->FrameCount() && i < kFrameCount; ++i) frames_.push_back(DrawFrame(i));
  // paintEvent fills the whole rectangle itself, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(sizeHint());
  connect(timer_, &QTimer::timeout, this, [this] {
    core_->Step();
    update();
  });
  core_->SetTimerListener([this](bool running, std::chrono::milliseconds period) { Follow(running, period); });
  // A Run asked before the widget existed starts the timer now.
  Follow(core_->Running(), core_->Period());
}

// The listener captures this and the core outlives the widget, so without detaching, the next Run
// or Stop would call into a destroyed object.
GlimraWidget::~GlimraWidget() { core_->SetTimerListener(nullptr); }

QSize GlimraWidget::sizeHint() const { return {kFrameWidth, kFrameHeight}; }

void GlimraWidget::Follow(bool running, std::chrono::milliseconds period) {
  if (running)
    timer_->start(period);
  else
    timer_->stop();
}

void GlimraWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().button());
  const int index = core_->Index();
  if (index >= 0 && index < static_cast<int>(frames_.size())) p.drawImage(0, 0, frames_[index]);
}

}  // namespace vek::glimra
