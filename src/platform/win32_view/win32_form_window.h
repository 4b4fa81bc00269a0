#pragma once

#include "platform/win32/win32_api.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/view/form_window_core.h"
#include "platform/win32_view/busy_indicator.h"
#include "platform/win32_view/font_set.h"
#include "platform/win32_view/status_display.h"

namespace qel::platform {

// The Win32 window of one form model (see FormWindowCore): a native control
// for every element (panels, labels, progress bars, status displays,
// buttons, busy animations, edits) and a window timer for each timer.
// - The view's message loop turns Esc into IDCANCEL, which presses the
//   cancel-kind button; Enter presses nothing.
// - The close box exists only for BorderStyle::kDialogCloseBox; every close
//   request goes to FormWindowCore::CloseRequested.
// - A timer is a one-shot window timer armed while the model's timer is
//   enabled and re-armed after each tick that leaves it enabled.
// When the model is destroyed the window hides and stops its timers; the
// view destroys it once no handler of it can be running.
class Win32FormWindow : public FormWindowCore {
 public:
  Win32FormWindow(FormModel& form, const FontSet& fonts, const RichEditLibrary& rich_edit, FormWindowLinks links);
  ~Win32FormWindow() override;
  Win32FormWindow(const Win32FormWindow&) = delete;
  Win32FormWindow& operator=(const Win32FormWindow&) = delete;

  // Whether `window` is the top-level window of a form.
  static bool IsFormWindow(HWND window);

  HWND Handle() const { return window_; }
  // The control of an element; nullptr for timers and event hooks.
  HWND Control(const std::string& element) const;
  const BusyIndicator* Animation(const std::string& element) const;
  bool TimerActive(const std::string& timer) const;

  // Shows and activates the window, focus on its first control, or hides it.
  void Show();
  void Hide();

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

  bool CreateElement(const ElementDescription& element) override;
  void WatchMouse(const std::string& element) override;
  const std::string* ElementOf(HWND control) const;
  int IdOf(const std::string& element) const;
  bool OnScreen(const std::string& element) const override;

  void OnCommand(WPARAM wparam, LPARAM lparam);
  void OnTimer(UINT_PTR id);
  LRESULT OnControlColour(HDC dc, HWND control, bool edit);
  bool PostApplyPending() override;
  void ModelDestroyed() override;

  void ApplyForm(Change change) override;
  void Apply(const std::string& element, Change change) override;
  void ApplyCaption(const std::string& element, HWND control);
  void ApplyVisible(const std::string& element, HWND control);
  void ApplyBounds(const std::string& element, HWND control);
  void ApplyColour(const std::string& element, HWND control);
  void ApplyProgress(const std::string& element, HWND control);
  void ApplyText(const std::string& element, HWND control);
  void ApplyTimer(const std::string& element);
  void AppendLines(const std::string& display, const std::vector<StatusLine>& lines, std::size_t from) override;
  void MoveCaret(const std::string& display, int position) override;
  void RefreshAnimations();

  const FontSet& fonts_;
  const RichEditLibrary& rich_edit_;
  HWND window_ = nullptr;
  std::vector<std::string> names_;  // by child id - kFirstId
  std::map<std::string, HWND> controls_;
  std::map<HWND, std::string> elements_;
  std::map<std::string, std::unique_ptr<BusyIndicator>> animations_;
  std::map<std::string, TimerState> timers_;
  std::map<HWND, bool> hovering_;
};

}  // namespace qel::platform
