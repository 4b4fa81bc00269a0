#pragma once

#include <QTimer>
#include <QWidget>

namespace qel::platform {

// A small running busy animation: a ring of dots with a moving bright one.
// It animates only while visible.
class BusyIndicator : public QWidget {
 public:
  explicit BusyIndicator(QWidget* parent);

  // The index of the bright dot; it advances on every animation step.
  int Frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  static constexpr int kDots = 8;
  QTimer timer_;
  int frame_ = 0;
};

}  // namespace qel::platform
