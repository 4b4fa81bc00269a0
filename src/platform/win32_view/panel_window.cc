/*
 * Implements the panel class. Its procedure paints the client area, an optional edge and the
 * caption, keeps the bevel and the font in the window's two extra LONG_PTR slots, and sends child
 * notifications and colour queries up to the parent. CreatePanelWindow registers the class with
 * room for both slots before it creates a panel and writes its bevel.
 */
#include "platform/win32_view/panel_window.h"

#include <string>

#include "platform/win32_view/window_class.h"

namespace qel::platform {
namespace {

constexpr wchar_t kPanelClass[] = L"QelPanel";
// The window's extra bytes: its bevel and its font.
constexpr int kBevelSlot = 0;
// The font's slot follows the bevel's, and both fit in the 2 * sizeof(LONG_PTR) extra bytes
// registered for the class.
constexpr int kFontSlot = sizeof(LONG_PTR);

void Paint(HWND panel) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(panel, &paint);
  RECT area;
  GetClientRect(panel, &area);
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  switch (static_cast<Bevel>(GetWindowLongPtrW(panel, kBevelSlot))) {
    case Bevel::kRaised: DrawEdge(dc, &area, BDR_RAISEDOUTER, BF_RECT); break;
    case Bevel::kLowered: DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT); break;
    case Bevel::kNone: break;
  }
  // Without a caption, no text is drawn and the font is never selected.
  const int length = GetWindowTextLengthW(panel);
  if (length > 0) {
    // One extra character holds the zero that GetWindowTextW writes; only length characters are
    // drawn.
    std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(panel, caption.data(), length + 1);
    auto font = reinterpret_cast<HFONT>(GetWindowLongPtrW(panel, kFontSlot));
    // A panel that never received WM_SETFONT draws in the DC's own font.
    HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, caption.c_str(), length, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (previous != nullptr) SelectObject(dc, previous);
  }
  EndPaint(panel, &paint);
}

LRESULT CALLBACK PanelProcedure(HWND panel, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      Paint(panel);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole client area
    case WM_SETFONT:
      SetWindowLongPtrW(panel, kFontSlot, static_cast<LONG_PTR>(wparam));
      // A nonzero low word of lparam is WM_SETFONT's request to redraw.
      if (LOWORD(lparam) != 0) InvalidateRect(panel, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(panel, kFontSlot);
    case WM_SETTEXT: {
      // The default procedure stores the text but never draws it, so the panel is invalidated to
      // repaint its caption.
      LRESULT result = DefWindowProcW(panel, message, wparam, lparam);
      InvalidateRect(panel, nullptr, TRUE);
      return result;
    }
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      // A nested control's notification would otherwise stop at the panel; forwarding it lets the
      // form window's handlers and colours apply at any depth.
      return SendMessageW(GetParent(panel), message, wparam, lparam);
    default:
      return DefWindowProcW(panel, message, wparam, lparam);
  }
}

}  // namespace

HWND CreatePanelWindow(HWND parent, int id, Bevel bevel) {
  RegisterWindowClassOnce(kPanelClass, PanelProcedure, 2 * sizeof(LONG_PTR));
  HWND panel = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                               0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  if (panel != nullptr) SetWindowLongPtrW(panel, kBevelSlot, static_cast<LONG_PTR>(bevel));
  return panel;
}

}  // namespace qel::platform
