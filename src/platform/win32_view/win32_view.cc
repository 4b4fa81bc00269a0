#include "platform/win32_view/win32_view.h"

#include <commctrl.h>

#include <utility>

#include "platform/error.h"
#include "platform/win32/wide_text.h"
#include "platform/win32_view/view_text.h"

namespace qel::platform {
namespace {

// The dialog keys (Tab, Esc, accelerators) of a form window, but not Enter:
// it must not press a focused button behind the logic's back.
bool HandledAsDialogKey(MSG& message) {
  if ((message.message == WM_KEYDOWN || message.message == WM_CHAR) && message.wParam == VK_RETURN) return false;
  HWND root = message.hwnd == nullptr ? nullptr : GetAncestor(message.hwnd, GA_ROOT);
  return Win32FormWindow::IsFormWindow(root) && IsDialogMessageW(root, &message) != FALSE;
}

}  // namespace

Win32View::Win32View() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  if (!InitCommonControlsEx(&controls)) throw Exception("The common controls cannot be loaded");
}

Win32FormWindow* Win32View::Window(const FormModel& form) const {
  auto found = windows_.find(&form);
  return found == windows_.end() ? nullptr : found->second.get();
}

// --- Windows ---

void Win32View::OpenWindow(FormModel& form) {
  if (Window(form) == nullptr) {
    windows_[&form] = std::make_unique<Win32FormWindow>(form, fonts_, rich_edit_, LinksFor(form));
  }
}

void Win32View::ShowFormWindow(FormModel& form, Placement placement, bool modal) {
  Win32FormWindow& window = *Window(form);
  if (placement.centred) Centre(window, placement.owner);
  if (modal) disabled_.push_back(DisableOtherWindows(form));
  window.Show();
}

void Win32View::Centre(Win32FormWindow& window, const FormModel* owner) {
  RECT area{};
  if (owner != nullptr && Window(*owner) != nullptr) {
    GetWindowRect(Window(*owner)->Handle(), &area);
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  RECT frame;
  GetWindowRect(window.Handle(), &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(window.Handle(), nullptr, (area.left + area.right - width) / 2, (area.top + area.bottom - height) / 2,
               0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A modal form leaves the user only itself: the view's other enabled
// windows are disabled until it ends.
std::vector<HWND> Win32View::DisableOtherWindows(const FormModel& form) {
  std::vector<HWND> disabled;
  for (auto& [other, window] : windows_) {
    HWND handle = window->Handle();
    if (other == &form || !IsWindowEnabled(handle)) continue;
    EnableWindow(handle, FALSE);
    disabled.push_back(handle);
  }
  return disabled;
}

void Win32View::HideFormWindow(FormModel& form) {
  if (Win32FormWindow* window = Window(form)) window->Hide();
}

void Win32View::EndModalWindow(FormModel* form) {
  // Enabled again before the modal window hides, so that activation passes
  // back to them and not to another program.
  for (HWND handle : disabled_.back()) {
    if (IsWindow(handle)) EnableWindow(handle, TRUE);
  }
  disabled_.pop_back();
  if (form != nullptr) HideFormWindow(*form);
}

void Win32View::DropWindow(FormModel& form) {
  auto found = windows_.find(&form);
  retired_.push_back(std::move(found->second));
  windows_.erase(found);
}

void Win32View::Settled() { retired_.clear(); }

void Win32View::RepaintWindow(FormModel& form, const std::string& element) {
  Win32FormWindow* window = Window(form);
  if (window == nullptr) return;
  window->ApplyPendingChanges();
  if (element.empty()) {
    // The changes have invalidated what they touched: painting that part
    // now is all a repaint needs, and costs far less than the whole window.
    RedrawWindow(window->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  } else if (HWND control = window->Control(element)) {
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
}

// --- Messages ---

void Win32View::Deliver(MSG& message) {
  if (HandledAsDialogKey(message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

// Handles what is in the queue now, the way the original platform's
// "process messages" does: until the queue is empty, or an exception waits.
void Win32View::HandlePendingEvents() {
  MSG message;
  while (!ExceptionHeld() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) Deliver(message);
}

void Win32View::WaitForEvent() {
  MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  HandlePendingEvents();
}

void Win32View::HandleEventsWhile(const std::function<bool()>& go_on) {
  while (go_on()) HandleNextMessage();
}

// Sleeps until a message comes and handles it.
void Win32View::HandleNextMessage() {
  MSG message;
  if (GetMessageW(&message, nullptr, 0, 0) > 0) {
    Deliver(message);
  } else {
    // WM_QUIT belongs to whoever runs the outermost loop: keep it for them.
    PostQuitMessage(static_cast<int>(message.wParam));
  }
}

// --- Boxes ---

int Win32View::ShowBox(const std::string& text, UINT type) {
  // Without an owner and task-modal: every window of the thread waits
  // for the box, as the forms are all this program's.
  return MessageBoxW(nullptr, DisplayText(text).c_str(), WideFromUtf8(Title()).c_str(),
                     type | MB_TASKMODAL | MB_SETFOREGROUND);
}

void Win32View::ShowMessageBox(const std::string& text) { ShowBox(text, MB_OK); }

bool Win32View::ShowConfirmationBox(const std::string& text) {
  return ShowBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) == IDYES;
}

}  // namespace qel::platform
