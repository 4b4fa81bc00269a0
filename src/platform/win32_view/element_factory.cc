/*
 * Maps an element's kind to its native control. Panels and status displays come from their own
 * factories, and the other kinds are system classes made by CreateChild with zero size and no
 * WS_VISIBLE. The form window reuses LabelTextStyle when a label's alignment or wrapping changes.
 */
#include "platform/win32_view/element_factory.h"

#include <commctrl.h>

#include "platform/win32_view/panel_window.h"

namespace qel::platform {
namespace {

HWND CreateChild(const wchar_t* window_class, DWORD style, DWORD extended_style, HWND parent, int id) {
  return CreateWindowExW(extended_style, window_class, L"", WS_CHILD | style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

bool HasMouseHandlers(const ElementEvents& events) {
  // Any of the three handlers makes the label notify, because SS_NOTIFY is what makes a static
  // control send its clicks.
  return !events.on_click.empty() || !events.on_mouse_enter.empty() || !events.on_mouse_leave.empty();
}

}  // namespace

LONG_PTR LabelTextStyle(TextAlign align, bool word_wrap) {
  switch (align) {
    case TextAlign::kCenter: return SS_CENTER;
    case TextAlign::kRight: return SS_RIGHT;
    case TextAlign::kLeft: break;
  }
  // Centre and right alignment always wrap; only left alignment has a style that does not wrap.
  return word_wrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
}

HWND CreateElementControl(const ElementDescription& element, HWND parent, int id, const RichEditLibrary& rich_edit) {
  switch (element.kind) {
    case ElementKind::kPanel: return CreatePanelWindow(parent, id, element.bevel);
    case ElementKind::kLabel: {
      DWORD style = SS_NOPREFIX | static_cast<DWORD>(LabelTextStyle(element.text_align, element.word_wrap));
      if (HasMouseHandlers(element.events)) style |= SS_NOTIFY;
      return CreateChild(L"STATIC", style, 0, parent, id);
    }
    case ElementKind::kProgressBar: return CreateChild(PROGRESS_CLASSW, 0, 0, parent, id);
    case ElementKind::kStatusDisplay: return CreateStatusDisplay(rich_edit, parent, id);
    // BS_PUSHBUTTON rather than BS_DEFPUSHBUTTON, and WS_TABSTOP so that Tab reaches the button.
    case ElementKind::kButton: return CreateChild(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, parent, id);
    case ElementKind::kEdit:
      return CreateChild(L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, parent, id);
    case ElementKind::kAnimation:
    case ElementKind::kTimer:
    // These kinds get no control here, and the form window handles them itself.
    case ElementKind::kEventHook: return nullptr;
  }
  return nullptr;
}

}  // namespace qel::platform
