/*
 * Registers a window class with the given procedure and extra window bytes, unless this module
 * already has a class of that name. Repeated calls therefore share the first registration.
 */
#include "platform/win32_view/window_class.h"

#include <string>

#include "platform/error.h"

namespace qel::platform {

const wchar_t* RegisterWindowClassOnce(const wchar_t* name, WNDPROC procedure, int extra_bytes) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  // A name that is already registered keeps its first procedure and extra bytes, and this call's
  // arguments are ignored.
  if (GetClassInfoExW(instance, name, &existing)) return name;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = procedure;
  window_class.cbWndExtra = extra_bytes;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window_class.lpszClassName = name;
  if (RegisterClassExW(&window_class) == 0) {
    throw Exception("Cannot register the window class (system error " + std::to_string(GetLastError()) + ")");
  }
  return name;
}

}  // namespace qel::platform
