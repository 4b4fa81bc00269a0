#pragma once

#include "platform/win32/win32_api.h"

namespace qel::platform {

// Registers a window class of this program once (later calls do nothing)
// and returns its name. `extra_bytes` are the window's own extra bytes
// (GetWindowLongPtrW); the background brush is the dialog face colour.
const wchar_t* RegisterWindowClassOnce(const wchar_t* name, WNDPROC procedure, int extra_bytes = 0);

// A window procedure that hands every message to the object created with
// the window: CreateWindowExW's last argument is a T*, kept in the window's
// user data until WM_NCDESTROY. The object answers through
// `LRESULT T::HandleMessage(HWND, UINT, WPARAM, LPARAM)`.
template <typename T>
LRESULT CALLBACK ObjectWindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* object = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (object == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return object->HandleMessage(window, message, wparam, lparam);
}

}  // namespace qel::platform
