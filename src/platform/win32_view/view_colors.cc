/*
 * Turns a description's colour into a COLORREF: fixed RGB values for named colours, current system
 * colours for scheme colours, and `fallback` otherwise.
 */
#include "platform/win32_view/view_colors.h"

namespace qel::platform {

COLORREF ToColorRef(Color color, COLORREF fallback) {
  switch (color) {
    case Color::kDefault: return fallback;
    case Color::kBlack: return RGB(0, 0, 0);
    case Color::kNavy: return RGB(0, 0, 128);
    case Color::kRed: return RGB(255, 0, 0);
    case Color::kHighlight: return GetSysColor(COLOR_HIGHLIGHT);
    case Color::kWindow: return GetSysColor(COLOR_WINDOW);
  }
  return fallback;
}

}  // namespace qel::platform
