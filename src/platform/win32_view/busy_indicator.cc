/*
 * Draws and steps the busy ring. A child window of a self-registered class is created with this
 * object as its creation data. A 100 ms timer runs only while Refresh finds the window visible,
 * and each tick advances frame_ and repaints. A paint fills the background and draws kDots dots
 * round the centre, the one at frame_ in the text colour and the rest faded. WM_NCDESTROY clears
 * the handle, so the destructor and Refresh leave a destroyed window alone.
 */
#include "platform/win32_view/busy_indicator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/win32_view/window_class.h"

namespace qel::platform {
namespace {

constexpr wchar_t kBusyIndicatorClass[] = L"QelBusyIndicator";
constexpr UINT_PTR kStepTimer = 1;
constexpr UINT kStepMs = 100;

// `foreground` mixed into `background`, `weight` of 256 parts.
COLORREF Blend(COLORREF foreground, COLORREF background, int weight) {
  // Integer mix per channel: weight 64 keeps a quarter of the foreground, so 0 over 240 gives
  // (0*64 + 240*192)/256 = 180.
  auto mix = [weight](int f, int b) { return static_cast<BYTE>((f * weight + b * (256 - weight)) / 256); };
  return RGB(mix(GetRValue(foreground), GetRValue(background)), mix(GetGValue(foreground), GetGValue(background)),
             mix(GetBValue(foreground), GetBValue(background)));
}

}  // namespace

BusyIndicator::BusyIndicator(HWND parent, int id) {
  RegisterWindowClassOnce(kBusyIndicatorClass, ObjectWindowProcedure<BusyIndicator>);
  // The window starts with zero size and without WS_VISIBLE, so the form places and shows it
  // later. A failed creation leaves window_ nullptr, which Refresh and the destructor both check.
  window_ = CreateWindowExW(0, kBusyIndicatorClass, L"", WS_CHILD, 0, 0, 0, 0, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), this);
}

BusyIndicator::~BusyIndicator() {
  if (window_ != nullptr) DestroyWindow(window_);
}

void BusyIndicator::Refresh() {
  const bool visible = window_ != nullptr && IsWindowVisible(window_);
  // Acts only on a change, so repeated calls neither restart the timer nor kill it twice.
  if (visible == running_) return;
  running_ = visible;
  if (running_) {
    SetTimer(window_, kStepTimer, kStepMs, nullptr);
  } else {
    KillTimer(window_, kStepTimer);
  }
}

LRESULT BusyIndicator::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      // Timers with other ids go on to the default procedure.
      if (wparam != kStepTimer) break;
      // Wraps after the last dot: with 8 dots, frame 7 steps to 0.
      frame_ = (frame_ + 1) % kDots;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole client area
    case WM_NCDESTROY:
      window_ = nullptr;
      running_ = false;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void BusyIndicator::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT area;
  GetClientRect(window_, &area);
  const COLORREF background = GetSysColor(COLOR_BTNFACE);
  const COLORREF foreground = GetSysColor(COLOR_WINDOWTEXT);
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  const double width = area.right - area.left;
  const double height = area.bottom - area.top;
  // The ring fits the shorter side: a 32 by 24 area gives side 24, dot centres 9 pixels from the
  // middle and dots of radius 3.
  const double side = std::min(width, height);
  const double radius = side / 2.0 - side / 8.0;
  const double dot = std::max(1.0, side / 8.0);
  // With no outline, DC_BRUSH lets SetDCBrushColor recolour each dot without creating brushes; the
  // previous objects go back before EndPaint.
  HGDIOBJ previous_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ previous_brush = SelectObject(dc, GetStockObject(DC_BRUSH));
  for (int i = 0; i < kDots; ++i) {
    // Dot 0 sits right of the centre, and because y grows downward the later dots follow clockwise
    // on screen.
    const double angle = 2.0 * std::numbers::pi * i / kDots;
    const double x = width / 2.0 + radius * std::cos(angle);
    const double y = height / 2.0 + radius * std::sin(angle);
    SetDCBrushColor(dc, i == frame_ ? foreground : Blend(foreground, background, 64));
    // The +1 is there because GDI leaves a bounding rectangle's right and bottom edges out.
    Ellipse(dc, static_cast<int>(std::lround(x - dot)), static_cast<int>(std::lround(y - dot)),
            static_cast<int>(std::lround(x + dot)) + 1, static_cast<int>(std::lround(y + dot)) + 1);
  }
  SelectObject(dc, previous_brush);
  SelectObject(dc, previous_pen);
  EndPaint(window_, &paint);
}

}  // namespace qel::platform
