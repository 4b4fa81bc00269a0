/*
 * Mirrors a FormModel in a top-level window, and the constructor creates the window and calls
 * Build. Every child and timer uses kFirstId plus its element's index in the description as its
 * id, so WM_COMMAND and WM_TIMER map back to names through names_ and elements_. ApplyForm and
 * Apply read the model's current value for one kind of change and push it to the window or a
 * control; ApplyPendingChanges runs when the posted kApplyPendingMessage arrives. User actions go
 * back through DeliverClick, TextEdited, DeliverMouse, DeliverTick, EscapePressed and
 * CloseRequested.
 */
#include "platform/win32_view/win32_form_window.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/error.h"
#include "platform/win32/wide_text.h"
#include "platform/win32_view/element_factory.h"
#include "platform/win32_view/view_colors.h"
#include "platform/win32_view/view_text.h"
#include "platform/win32_view/window_class.h"

namespace qel::platform {
namespace {

constexpr wchar_t kFormWindowClass[] = L"QelFormWindow";
// Child and timer ids: the element's index in the description, from here.
constexpr int kFirstId = 100;
// A private message above WM_APP, so no system message shares its number.
constexpr UINT kApplyPendingMessage = WM_APP + 1;
constexpr UINT_PTR kMouseSubclass = 1;

DWORD StyleFor(BorderStyle border) {
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
  // Only this border style gets the system menu, and with it the close box.
  if (border == BorderStyle::kDialogCloseBox) style |= WS_SYSMENU;
  return style;
}

// WS_EX_CONTROLPARENT lets tabbing reach controls inside panels, which carry the same style.
constexpr DWORD kExtendedStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

LRESULT CALLBACK MouseSubclassProcedure(HWND control, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                        DWORD_PTR data) {
  // data is the Win32FormWindow that WatchMouse passed to SetWindowSubclass.
  auto* window = reinterpret_cast<Win32FormWindow*>(data);
  switch (message) {
    // Every move is reported, but MouseEntered acts only on the first one until the mouse leaves.
    case WM_MOUSEMOVE: window->MouseEntered(control); break;
    case WM_MOUSELEAVE: window->MouseLeft(control); break;
    case WM_SETCURSOR:
      if (window->ShowsHand(control)) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    // The subclass is removed as the control is destroyed.
    case WM_NCDESTROY: RemoveWindowSubclass(control, MouseSubclassProcedure, kMouseSubclass); break;
    default: break;
  }
  // Every message still reaches the control's own procedure, except a WM_SETCURSOR that set the
  // hand.
  return DefSubclassProc(control, message, wparam, lparam);
}

}  // namespace

Win32FormWindow::Win32FormWindow(FormModel& form, const FontSet& fonts, const RichEditLibrary& rich_edit,
                                 FormWindowLinks links)
    : FormWindowCore(form, std::move(links)), fonts_(fonts), rich_edit_(rich_edit) {
  RegisterWindowClassOnce(kFormWindowClass, ObjectWindowProcedure<Win32FormWindow>);
  // The window starts at zero size, and ApplyForm later sizes it from the model's client width and
  // height.
  window_ = CreateWindowExW(kExtendedStyle, kFormWindowClass, L"", StyleFor(form.Description().border),
                            CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) {
    throw Exception("Cannot create the window of " + form.Name() + " (system error " +
                    std::to_string(GetLastError()) + ")");
  }
  // names_ keeps the description's order, so IdOf gives the third element 102; it must be filled
  // before Build, because CreateElement asks IdOf.
  for (const ElementDescription& element : form.Description().elements) names_.push_back(element.name);
  Build();
}

Win32FormWindow::~Win32FormWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

bool Win32FormWindow::IsFormWindow(HWND window) {
  wchar_t class_name[64] = {};
  // Identifies form windows by class name, whichever object owns them.
  return window != nullptr && GetClassNameW(window, class_name, static_cast<int>(std::size(class_name))) > 0 &&
         std::wstring(class_name) == kFormWindowClass;
}

HWND Win32FormWindow::Control(const std::string& element) const {
  auto found = controls_.find(element);
  return found == controls_.end() ? nullptr : found->second;
}

const BusyIndicator* Win32FormWindow::Animation(const std::string& element) const {
  auto found = animations_.find(element);
  return found == animations_.end() ? nullptr : found->second.get();
}

bool Win32FormWindow::TimerActive(const std::string& timer) const {
  auto found = timers_.find(timer);
  return found != timers_.end() && found->second.armed;
}

int Win32FormWindow::IdOf(const std::string& element) const {
  auto found = std::find(names_.begin(), names_.end(), element);
  return kFirstId + static_cast<int>(found - names_.begin());
}

const std::string* Win32FormWindow::ElementOf(HWND control) const {
  auto found = elements_.find(control);
  return found == elements_.end() ? nullptr : &found->second;
}

// --- Building ---

bool Win32FormWindow::CreateElement(const ElementDescription& element) {
  // A timer has no control, but it still counts as created; ApplyTimer arms it later.
  if (element.kind == ElementKind::kTimer) return true;  // armed by ApplyTimer
  if (element.kind == ElementKind::kEventHook) return false;
  const int id = IdOf(element.name);
  // at() throws std::out_of_range unless the parent's control already exists.
  HWND parent = element.parent.empty() ? window_ : controls_.at(element.parent);
  HWND control = nullptr;
  if (element.kind == ElementKind::kAnimation) {
    auto animation = std::make_unique<BusyIndicator>(parent, id);
    control = animation->Handle();
    animations_[element.name] = std::move(animation);
  } else {
    control = CreateElementControl(element, parent, id, rich_edit_);
  }
  // GetLastError is read straight after the failed creation.
  if (control == nullptr) {
    throw Exception("Cannot create the control of " + element.name + " (system error " +
                    std::to_string(GetLastError()) + ")");
  }
  // Both maps are filled, so name-to-control and control-to-name lookups agree.
  controls_[element.name] = control;
  elements_[control] = element.name;
  return true;
}

void Win32FormWindow::WatchMouse(const std::string& element) {
  SetWindowSubclass(Control(element), MouseSubclassProcedure, kMouseSubclass, reinterpret_cast<DWORD_PTR>(this));
}

bool Win32FormWindow::OnScreen(const std::string& element) const {
  HWND control = Control(element);
  return control != nullptr && IsWindowVisible(control);
}

// --- Messages ---

LRESULT Win32FormWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kApplyPendingMessage:
      // Posted by PostApplyPending, so the pending changes are applied from the message loop.
      ApplyPendingChanges();
      return 0;
    case WM_COMMAND:
      OnCommand(wparam, lparam);
      return 0;
    case WM_TIMER:
      OnTimer(wparam);
      return 0;
    case WM_CTLCOLORSTATIC:
      return OnControlColour(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), false);
    case WM_CTLCOLOREDIT:
      return OnControlColour(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), true);
    case WM_CLOSE:
      // The program hides its windows itself; a close request comes from the
      // user.
      CloseRequested();
      // Returning without DefWindowProcW keeps the window from being destroyed.
      return 0;
    case WM_NCDESTROY:
      // The handle is gone, so the destructor skips DestroyWindow.
      window_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Win32FormWindow::OnCommand(WPARAM wparam, LPARAM lparam) {
  // Nothing is delivered once the model is gone.
  if (Model() == nullptr) return;
  const int id = LOWORD(wparam);
  const int code = HIWORD(wparam);
  // The message loop's dialog keys: Esc comes as IDCANCEL; Enter, as IDOK,
  // presses nothing.
  if (id == IDCANCEL && lparam == 0) return EscapePressed();
  const std::string* found = ElementOf(reinterpret_cast<HWND>(lparam));
  if (found == nullptr) return;
  const std::string name = *found;
  switch (Model()->Kind(name)) {
    case ElementKind::kButton:
    case ElementKind::kLabel:
      // A label's STN_CLICKED has the code of a button's BN_CLICKED.
      if (code == BN_CLICKED) DeliverClick(name);
      return;
    case ElementKind::kEdit:
      if (code == EN_CHANGE) {
        HWND edit = Control(name);
        // The +1 leaves room for the zero GetWindowTextW writes, and the resize keeps only the
        // characters it copied.
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        TextEdited(name, Utf8FromWide(text));
      }
      return;
    default:
      return;
  }
}

void Win32FormWindow::OnTimer(UINT_PTR id) {
  const std::size_t index = id - kFirstId;
  // Ignores ids below kFirstId, ids beyond the elements, and elements without timer state.
  if (id < kFirstId || index >= names_.size() || !timers_.count(names_[index])) return;
  const std::string name = names_[index];
  // Each tick is one-shot: the timer is killed and marked unarmed before the model hears of it, so
  // a later ApplyTimer with the timer still enabled arms it again.
  KillTimer(window_, id);
  timers_[name].armed = false;
  DeliverTick(name);
}

LRESULT Win32FormWindow::OnControlColour(HDC dc, HWND control, bool edit) {
  // Edits draw on the window colour and other controls on the button face; the returned system
  // brush paints their background.
  const int background = edit ? COLOR_WINDOW : COLOR_BTNFACE;
  COLORREF colour = GetSysColor(edit ? COLOR_WINDOWTEXT : COLOR_BTNTEXT);
  if (const std::string* name = ElementOf(control); name != nullptr && Model() != nullptr) {
    // Color::kDefault keeps the system text colour.
    colour = ToColorRef(Model()->TextColor(*name), colour);
  }
  SetTextColor(dc, colour);
  SetBkColor(dc, GetSysColor(background));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
}

void Win32FormWindow::MouseEntered(HWND control) {
  // hovering_ stops repeated moves from delivering again; TrackMouseEvent is asked once per entry,
  // and the WM_MOUSELEAVE it brings clears the flag.
  if (hovering_[control] || Model() == nullptr) return;
  hovering_[control] = true;
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, control, 0};
  TrackMouseEvent(&track);
  DeliverMouse(elements_.at(control), Event::kMouseEnter);
}

void Win32FormWindow::MouseLeft(HWND control) {
  if (!hovering_[control] || Model() == nullptr) return;
  hovering_[control] = false;
  DeliverMouse(elements_.at(control), Event::kMouseLeave);
}

bool Win32FormWindow::ShowsHand(HWND control) const {
  const std::string* name = ElementOf(control);
  // Only labels with a click handler show the hand; mouse-enter or mouse-leave handlers alone do
  // not.
  return name != nullptr && Model() != nullptr && Model()->Kind(*name) == ElementKind::kLabel &&
         !Model()->Description().Element(*name).events.on_click.empty();
}

// --- Showing ---

void Win32FormWindow::Show() {
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  // Focus goes to the first tab stop in child order, if there is one.
  if (HWND first = GetNextDlgTabItem(window_, nullptr, FALSE)) SetFocus(first);
  // Runs after showing, so the indicators find themselves visible and start; Hide does the same
  // after hiding, so they stop.
  RefreshAnimations();
}

void Win32FormWindow::Hide() {
  ShowWindow(window_, SW_HIDE);
  RefreshAnimations();
}

void Win32FormWindow::RefreshAnimations() {
  for (auto& [name, animation] : animations_) animation->Refresh();
}

// --- Mirroring the model ---

bool Win32FormWindow::PostApplyPending() { return PostMessageW(window_, kApplyPendingMessage, 0, 0) != FALSE; }

void Win32FormWindow::ModelDestroyed() {
  for (auto& [name, timer] : timers_) {
    // Timers stop so no tick reaches a model that is gone, and hiding then stops the animations.
    if (timer.armed) KillTimer(window_, static_cast<UINT_PTR>(IdOf(name)));
    timer.armed = false;
  }
  Hide();
}

void Win32FormWindow::ApplyForm(Change change) {
  if (change == Change::kCaption) SetWindowTextW(window_, DisplayText(Model()->FormCaption()).c_str());
  if (change == Change::kBounds) {
    // The model gives the client size, and AdjustWindowRectEx grows it by the frame and caption of
    // the same style and extended style.
    RECT frame{0, 0, Model()->FormWidth(), Model()->FormHeight()};
    AdjustWindowRectEx(&frame, StyleFor(Model()->Description().border), FALSE, kExtendedStyle);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Win32FormWindow::Apply(const std::string& element, Change change) {
  // Timers have no control, so they are handled before the control lookup.
  if (change == Change::kTimer) return ApplyTimer(element);
  HWND control = Control(element);
  if (control == nullptr) return;
  switch (change) {
    case Change::kCaption: return ApplyCaption(element, control);
    case Change::kVisible: return ApplyVisible(element, control);
    case Change::kEnabled: EnableWindow(control, Model()->Enabled(element) ? TRUE : FALSE); return;
    case Change::kBounds: return ApplyBounds(element, control);
    case Change::kFont:
      // TRUE asks the control to redraw, and the FontSet keeps the font alive.
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.Get(Model()->Font(element))), TRUE);
      return;
    case Change::kColor: return ApplyColour(element, control);
    case Change::kProgress: return ApplyProgress(element, control);
    case Change::kText: return ApplyText(element, control);
    case Change::kScrollToCaret:
      // Scrolls the display so that the caret placed by MoveCaret is in view.
      if (Model()->Kind(element) == ElementKind::kStatusDisplay) SendMessageW(control, EM_SCROLLCARET, 0, 0);
      return;
    default: return;
  }
}

void Win32FormWindow::ApplyCaption(const std::string& element, HWND control) {
  const ElementKind kind = Model()->Kind(element);
  if (kind != ElementKind::kLabel && kind != ElementKind::kPanel && kind != ElementKind::kButton) return;
  if (kind == ElementKind::kLabel) {
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    const LONG_PTR text_style =
        LabelTextStyle(Model()->Description().Element(element).text_align, Model()->WordWrap(element));
    // Alignment and wrapping live in the static control's type bits, which are replaced only when
    // they differ.
    if ((style & SS_TYPEMASK) != text_style) SetWindowLongPtrW(control, GWL_STYLE, (style & ~SS_TYPEMASK) | text_style);
  }
  SetWindowTextW(control, DisplayText(Model()->Caption(element)).c_str());
}

void Win32FormWindow::ApplyVisible(const std::string& element, HWND control) {
  // SW_SHOWNA shows the control without activating it.
  ShowWindow(control, Model()->Visible(element) ? SW_SHOWNA : SW_HIDE);
  // A parent's visibility decides whether an indicator can be seen, so every animation rechecks,
  // not only this element's.
  RefreshAnimations();
}

void Win32FormWindow::ApplyBounds(const std::string& element, HWND control) {
  const Rect bounds = Model()->Bounds(element);
  SetWindowPos(control, nullptr, bounds.left, bounds.top, bounds.width, bounds.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FormWindow::ApplyColour(const std::string& element, HWND control) {
  if (Model()->Kind(element) == ElementKind::kProgressBar) {
    // With CLR_DEFAULT as the fallback, the bar goes back to its own colour.
    const COLORREF colour = ToColorRef(Model()->TextColor(element), CLR_DEFAULT);
    SendMessageW(control, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(colour));
    return;
  }
  // Other controls get their colour from OnControlColour on the repaint this invalidation brings.
  InvalidateRect(control, nullptr, TRUE);
}

void Win32FormWindow::ApplyProgress(const std::string& element, HWND control) {
  if (Model()->Kind(element) != ElementKind::kProgressBar) return;
  SendMessageW(control, PBM_SETRANGE32, static_cast<WPARAM>(Model()->ProgressMin(element)),
               static_cast<LPARAM>(Model()->ProgressMax(element)));
  SendMessageW(control, PBM_SETPOS, static_cast<WPARAM>(Model()->ProgressPosition(element)), 0);
}

void Win32FormWindow::ApplyText(const std::string& element, HWND control) {
  if (Model()->Kind(element) != ElementKind::kEdit) return;
  std::wstring shown(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  shown.resize(static_cast<std::size_t>(GetWindowTextW(control, shown.data(), static_cast<int>(shown.size()))));
  const std::wstring text = WideFromUtf8(Model()->Text(element));
  // Only a differing text is set, because setting it sends EN_CHANGE, which OnCommand would report
  // back as an edit.
  if (shown != text) SetWindowTextW(control, text.c_str());
}

void Win32FormWindow::ApplyTimer(const std::string& element) {
  if (Model()->Kind(element) != ElementKind::kTimer) return;
  TimerState& timer = timers_[element];
  const auto id = static_cast<UINT_PTR>(IdOf(element));
  if (!Model()->TimerEnabled(element)) {
    if (timer.armed) KillTimer(window_, id);
    timer.armed = false;
  } else if (!timer.armed || timer.interval_ms != Model()->TimerInterval(element)) {
    timer.interval_ms = Model()->TimerInterval(element);
    // Intervals below USER_TIMER_MINIMUM, 0 and negatives included, are raised to it; armed
    // records whether SetTimer succeeded.
    timer.armed = SetTimer(window_, id, static_cast<UINT>(std::max<int>(USER_TIMER_MINIMUM, timer.interval_ms)),
                           nullptr) != 0;
  }
}

void Win32FormWindow::AppendLines(const std::string& display, const std::vector<StatusLine>& lines,
                                  std::size_t from) {
  // Does nothing without a control; lines with Color::kDefault take the window text colour.
  if (HWND control = Control(display)) AppendStatusLines(control, lines, from, GetSysColor(COLOR_WINDOWTEXT));
}

void Win32FormWindow::MoveCaret(const std::string& display, int position) {
  if (HWND control = Control(display)) SetStatusCaret(control, position);
}

}  // namespace qel::platform
