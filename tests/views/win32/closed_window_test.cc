// The installer step and a window that Close has closed, through the Win32
// view (tests/product/closed_window_check.h).
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "platform/win32_view/win32_view.h"
#include "tests/product/closed_window_check.h"

namespace qel::platform {
namespace {

std::function<void()> later_call;

void CALLBACK CallLater(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  later_call();
}

TEST(ClosedWindowTest, TheInstallerStepDoesNotWaitOnAClosedWindow) {
  Win32View view;
  UINT_PTR timer = 0;
  testing::ExpectTheInstallerStepNotToWaitOnAClosedWindow(view, [&](std::function<void()> later) {
    later_call = std::move(later);
    timer = SetTimer(nullptr, 0, 3000, CallLater);
  });
  KillTimer(nullptr, timer);
}

}  // namespace
}  // namespace qel::platform
