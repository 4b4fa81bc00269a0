#pragma once

#include "platform/win32/win32_api.h"

namespace qel::platform {

// A small running busy animation: a ring of dots with a moving bright one,
// painted by a child window of its own and stepped by a window timer. It
// runs only while it can be seen: the owner calls Refresh after showing or
// hiding the control or a window that holds it.
class BusyIndicator {
 public:
  BusyIndicator(HWND parent, int id);
  ~BusyIndicator();
  BusyIndicator(const BusyIndicator&) = delete;
  BusyIndicator& operator=(const BusyIndicator&) = delete;

  HWND Handle() const { return window_; }
  // The index of the bright dot; it advances on every animation step.
  int Frame() const { return frame_; }
  bool Running() const { return running_; }
  // Starts or stops the steps as the control is visible on screen or not.
  void Refresh();

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  static constexpr int kDots = 8;
  void Paint();

  HWND window_ = nullptr;
  int frame_ = 0;
  bool running_ = false;
};

}  // namespace qel::platform
