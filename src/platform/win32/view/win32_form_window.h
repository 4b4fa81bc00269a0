#pragma once

#include "platform/win32/win32_api.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/form.h"
#include "platform/win32/view/busy_indicator.h"
#include "platform/win32/view/font_set.h"
#include "platform/win32/view/status_display.h"

namespace qel::platform {

// The real window of one form model: builds a native control for every
// element (panels, labels, progress bars, status displays, buttons, busy
// animations, edits; a window timer for each timer) and mirrors every
// change of the model onto them. User events go back to the model through
// `dispatch`, which runs a handler under the view's exception handling.
// - Esc presses the first visible, enabled button of kind kCancel (the
//   view's message loop turns Esc into IDCANCEL); Enter presses nothing.
// - The close box exists only for BorderStyle::kDialogCloseBox, and then
//   calls `close_box`; any other close request is ignored, as the program
//   hides its windows itself.
// - Progress and a status display's changes are gathered and applied at
//   the next pump of events or ApplyPendingChanges, all of them at once.
// - A timer is a one-shot window timer armed while the model's timer is
//   enabled and re-armed after each tick that leaves it enabled.
// When the model is destroyed the window hides and stops its timers; the
// view destroys it once no handler of it can be running.
class Win32FormWindow : private FormObserver {
 public:
  using Dispatch = std::function<void(const std::function<void()>& handler)>;

  Win32FormWindow(FormModel& form, const FontSet& fonts, const RichEditLibrary& rich_edit, Dispatch dispatch,
                  std::function<void()> close_box);
  ~Win32FormWindow() override;
  Win32FormWindow(const Win32FormWindow&) = delete;
  Win32FormWindow& operator=(const Win32FormWindow&) = delete;

  // Whether `window` is the top-level window of a form.
  static bool IsFormWindow(HWND window);

  // The model, or nullptr once it has been destroyed.
  FormModel* Model() const { return form_; }
  HWND Handle() const { return window_; }
  // The control of an element; nullptr for timers and event hooks.
  HWND Control(const std::string& element) const;
  const BusyIndicator* Animation(const std::string& element) const;
  bool TimerActive(const std::string& timer) const;

  // Shows and activates the window, focus on its first control, or hides it.
  void Show();
  void Hide();
  // Applies the gathered progress, and the status displays' new lines, caret
  // moves and scroll requests, now; otherwise the next pump of events does.
  // A download moves the progress for every block and a folder of small
  // files adds lines for every file: applying each as it came (a progress
  // bar repaints itself, a display lays out every line) would cost visual
  // runs much of their time.
  void ApplyPendingChanges();

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Mouse entering and leaving a control that has handlers for them.
  void MouseEntered(HWND control);
  void MouseLeft(HWND control);
  // Whether the pointer over the control shows a hand (a clickable label).
  bool ShowsHand(HWND control) const;

 private:
  struct TimerState {
    bool armed = false;
    int interval_ms = 0;
  };
  struct PendingChanges {
    bool progress = false;
    bool lines = false;   // new lines or a caret move
    bool scroll = false;  // asked to bring the caret into view
  };

  void FormChanged(FormModel& form, const std::string& element, Change change) override;
  void Build();
  void CreateElement(const ElementDescription& element, int id);
  void WatchMouse(HWND control, const ElementDescription& element);
  const std::string* ElementOf(HWND control) const;
  void OnCommand(WPARAM wparam, LPARAM lparam);
  void OnTimer(UINT_PTR id);
  LRESULT OnControlColour(HDC dc, HWND control, bool edit);
  void PressCancelButton();
  void ApplyForm(Change change);
  void Apply(const std::string& element, Change change);
  void ApplyCaption(const std::string& element, HWND control);
  void ApplyVisible(const std::string& element, HWND control);
  void ApplyBounds(const std::string& element, HWND control);
  void ApplyColour(const std::string& element, HWND control);
  void ApplyProgress(const std::string& element, HWND control);
  void ApplyText(const std::string& element, HWND control);
  void ApplyTimer(const std::string& element);
  void AppendLines(const std::string& element, HWND control);
  void Gather(const std::string& element, Change change);
  void RefreshAnimations();
  int IdOf(const std::string& element) const;

  FormModel* form_;
  const FontSet& fonts_;
  const RichEditLibrary& rich_edit_;
  Dispatch dispatch_;
  std::function<void()> close_box_;
  HWND window_ = nullptr;
  std::vector<std::string> names_;  // by child id - kFirstId
  std::map<std::string, HWND> controls_;
  std::map<HWND, std::string> elements_;
  std::map<std::string, std::unique_ptr<BusyIndicator>> animations_;
  std::map<std::string, TimerState> timers_;
  std::map<HWND, bool> hovering_;
  std::map<std::string, std::size_t> lines_shown_;
  std::map<std::string, PendingChanges> pending_;
  bool pending_posted_ = false;
};

}  // namespace qel::platform
