#include "platform/win32/view/win32_view.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "platform/error.h"
#include "platform/win32/view/view_text.h"
#include "platform/win32/wide_text.h"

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

// Marks a call of the view inside which messages are handled.
class Win32View::ContextScope {
 public:
  ContextScope(Win32View& view, FormModel* form) : view_(view) { view_.contexts_.push_back({form}); }
  ~ContextScope() {
    view_.contexts_.pop_back();
    view_.ReleaseRetired();
  }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

  // Whether the form of this context still exists.
  bool FormAlive() const { return view_.contexts_.back().form != nullptr; }

 private:
  Win32View& view_;
};

Win32View::Win32View() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  if (!InitCommonControlsEx(&controls)) throw Exception("The common controls cannot be loaded");
}

Win32View::~Win32View() {
  for (auto& [form, window] : windows_) const_cast<FormModel*>(form)->RemoveObserver(this);
}

Win32FormWindow* Win32View::Window(const FormModel& form) const {
  auto found = windows_.find(&form);
  return found == windows_.end() ? nullptr : found->second.get();
}

Win32FormWindow& Win32View::WindowFor(FormModel& form) {
  if (Win32FormWindow* window = Window(form)) return *window;
  auto dispatch = [this](const std::function<void()>& handler) { Dispatch(handler); };
  auto close_box = [this, &form] {
    Dispatch([this, &form] {
      form.SetModalResult(ModalResult::kCancel);
      Close(form);
    });
  };
  auto window = std::make_unique<Win32FormWindow>(form, fonts_, rich_edit_, dispatch, close_box);
  Win32FormWindow& result = *window;
  windows_[&form] = std::move(window);
  form.AddObserver(this);
  return result;
}

void Win32View::FormChanged(FormModel& form, const std::string& element, Change change) {
  if (!element.empty() || change != Change::kDestroyed) return;
  for (Context& context : contexts_) {
    if (context.form == &form) context.form = nullptr;
  }
  modal_.erase(std::remove(modal_.begin(), modal_.end(), &form), modal_.end());
  auto found = windows_.find(&form);
  retired_.push_back(std::move(found->second));
  windows_.erase(found);
}

void Win32View::ReleaseRetired() {
  if (contexts_.empty() && dispatch_depth_ == 0) retired_.clear();
}

// --- Events and exceptions ---

void Win32View::Dispatch(const std::function<void()>& handler) {
  if (pending_) return;
  ++dispatch_depth_;
  try {
    handler();
  } catch (const std::exception& error) {
    try {
      if (!hook_) throw;
      hook_(error);
    } catch (...) {
      pending_ = std::current_exception();
    }
  } catch (...) {
    pending_ = std::current_exception();
  }
  --dispatch_depth_;
}

void Win32View::RethrowPending() {
  if (!pending_) return;
  std::exception_ptr error = std::exchange(pending_, nullptr);
  std::rethrow_exception(error);
}

void Win32View::Deliver(MSG& message) {
  if (HandledAsDialogKey(message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

// Handles what is in the queue now, the way the original platform's
// "process messages" does: until the queue is empty, or an exception waits.
void Win32View::HandlePendingMessages() {
  MSG message;
  while (!pending_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) Deliver(message);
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

void Win32View::ProcessPendingEvents() {
  {
    ContextScope scope(*this, nullptr);
    HandlePendingMessages();
  }
  RethrowPending();
}

void Win32View::WaitAndHandleEvent() {
  {
    ContextScope scope(*this, nullptr);
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    HandlePendingMessages();
  }
  RethrowPending();
}

// --- Forms ---

void Win32View::Place(Win32FormWindow& window, const FormModel& form, const FormModel* owner) {
  RECT area{};
  switch (form.Description().position) {
    case FormPosition::kDefault: return;
    case FormPosition::kOwnerCenter:
      if (owner != nullptr && Window(*owner) != nullptr && owner->Showing()) {
        GetWindowRect(Window(*owner)->Handle(), &area);
        break;
      }
      [[fallthrough]];
    case FormPosition::kScreenCenter:
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
      break;
  }
  RECT frame;
  GetWindowRect(window.Handle(), &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(window.Handle(), nullptr, (area.left + area.right - width) / 2, (area.top + area.bottom - height) / 2,
               0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32View::Show(FormModel& form) {
  Win32FormWindow& window = WindowFor(form);
  if (form.Showing()) return;
  Place(window, form, nullptr);
  window.Show();
  form.SetShowing(true);
  form.Fire(Event::kShow);
}

void Win32View::Close(FormModel& form) {
  if (Win32FormWindow* window = Window(form)) window->Hide();
  if (InModal(form) && form.GetModalResult() == ModalResult::kNone) form.SetModalResult(ModalResult::kCancel);
  form.SetShowing(false);
}

void Win32View::RunMessageLoop(FormModel& main_form) {
  if (show_main_form_ && !main_form.Showing()) Show(main_form);
  if (!main_form.Showing()) return;
  {
    ContextScope scope(*this, &main_form);
    while (!pending_ && scope.FormAlive() && main_form.Showing()) HandleNextMessage();
  }
  RethrowPending();
}

bool Win32View::InModal(const FormModel& form) const {
  return std::find(modal_.begin(), modal_.end(), &form) != modal_.end();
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

void Win32View::EndModal(FormModel& form, const std::vector<HWND>& disabled) {
  modal_.erase(std::remove(modal_.begin(), modal_.end(), &form), modal_.end());
  // Enabled again before the modal window hides, so that activation passes
  // back to them and not to another program.
  for (HWND handle : disabled) {
    if (IsWindow(handle)) EnableWindow(handle, TRUE);
  }
  if (Win32FormWindow* window = Window(form)) window->Hide();
  form.SetShowing(false);
}

ModalResult Win32View::ShowModal(FormModel& form, FormModel* owner) {
  Win32FormWindow& window = WindowFor(form);
  if (form.Showing()) throw Exception(form.Name() + " is already showing and cannot be shown modally");
  form.SetModalResult(ModalResult::kNone);
  Place(window, form, owner);
  const std::vector<HWND> disabled = DisableOtherWindows(form);
  modal_.push_back(&form);
  window.Show();
  form.SetShowing(true);
  bool alive = true;
  {
    ContextScope scope(*this, &form);
    try {
      form.Fire(Event::kShow);
    } catch (...) {
      EndModal(form, disabled);
      throw;
    }
    while (!pending_ && scope.FormAlive() && form.Showing() && form.GetModalResult() == ModalResult::kNone) {
      HandleNextMessage();
    }
    alive = scope.FormAlive();
  }
  if (alive) {
    EndModal(form, disabled);
  } else {
    for (HWND handle : disabled) {
      if (IsWindow(handle)) EnableWindow(handle, TRUE);
    }
  }
  RethrowPending();
  return alive ? form.GetModalResult() : ModalResult::kCancel;
}

void Win32View::Repaint(FormModel& form) {
  if (Win32FormWindow* window = Window(form)) {
    window->ApplyPendingChanges();
    // The changes have invalidated what they touched: painting that part
    // now is all a repaint needs, and costs far less than the whole window.
    RedrawWindow(window->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
}

void Win32View::Repaint(FormModel& form, const std::string& element) {
  form.Bounds(element);  // raises for an unknown element
  if (Win32FormWindow* window = Window(form)) {
    window->ApplyPendingChanges();
    if (HWND control = window->Control(element)) {
      RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
  }
}

// --- Boxes ---

int Win32View::ShowBox(const std::string& text, UINT type) {
  int answer = 0;
  {
    ContextScope scope(*this, nullptr);
    // Without an owner and task-modal: every window of the thread waits
    // for the box, as the forms are all this program's.
    answer = MessageBoxW(nullptr, DisplayText(text).c_str(), WideFromUtf8(title_).c_str(),
                         type | MB_TASKMODAL | MB_SETFOREGROUND);
  }
  RethrowPending();
  return answer;
}

void Win32View::ShowMessage(const std::string& text) { ShowBox(text, MB_OK); }

bool Win32View::Confirm(const std::string& text) {
  return ShowBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) == IDYES;
}

}  // namespace qel::platform
