/*
 * Draws a ring of dots in the window text colour, with one dot opaque and the rest faint. The
 * opaque dot moves on every 100 ms, and the timer runs only between show and hide events.
 */
#include "platform/qt/busy_indicator.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace qel::platform {
namespace {
constexpr int kStepMs = 100;
}

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(kStepMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    // The frame wraps to 0 after the last dot, and update schedules the repaint.
    frame_ = (frame_ + 1) % kDots;
    update();
  });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height());
  // For a 32x48 widget, side is 32, radius 12 and dot radius 4, so a dot's outer edge lies 16 from
  // the centre. The max keeps dots at least 1 wide on tiny widgets.
  const double radius = side / 2.0 - side / 8.0;
  const double dot = std::max(1.0, side / 8.0);
  const QPointF centre(width() / 2.0, height() / 2.0);
  QColor colour = palette().color(QPalette::WindowText);
  for (int i = 0; i < kDots; ++i) {
    // Dot 0 sits to the right of the centre, and the dots advance clockwise on screen because y
    // grows downward.
    const double angle = 2.0 * std::numbers::pi * i / kDots;
    colour.setAlphaF(i == frame_ ? 1.0 : 0.25);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)), dot, dot);
  }
}

void BusyIndicator::showEvent(QShowEvent*) { timer_.start(); }

void BusyIndicator::hideEvent(QHideEvent*) { timer_.stop(); }

}  // namespace qel::platform
