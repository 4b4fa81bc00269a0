#pragma once

#include "platform/win32/win32_api.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/view/view_core.h"
#include "platform/win32_view/font_set.h"
#include "platform/win32_view/status_display.h"
#include "platform/win32_view/win32_form_window.h"

namespace qel::platform {

// The view with real Win32 windows, built from any form description, on
// the thread that creates it (every call must come from that thread).
// Message and confirmation boxes are MessageBoxW boxes with the view's
// title, modal to all the thread's windows. The constructor loads the
// common and rich-text controls and raises qel::Exception when they cannot
// be loaded.
//
// Events are the thread's window messages. An exception that ViewCore holds
// (raised again by the hook, or any without a hook) is held while Windows
// finishes the message that caused it: it is never thrown through a window
// procedure. Events that come after it before it is raised are dropped.
class Win32View : public ViewCore {
 public:
  Win32View();

  // The window of a form this view has shown, or nullptr.
  Win32FormWindow* Window(const FormModel& form) const;

 private:
  void OpenWindow(FormModel& form) override;
  void ShowFormWindow(FormModel& form, Placement placement, bool modal) override;
  void Centre(Win32FormWindow& window, const FormModel* owner);
  std::vector<HWND> DisableOtherWindows(const FormModel& form);
  void HideFormWindow(FormModel& form) override;
  void EndModalWindow(FormModel* form) override;
  void DropWindow(FormModel& form) override;
  void Settled() override;
  void RepaintWindow(FormModel& form, const std::string& element) override;

  // Messages.
  void HandlePendingEvents() override;
  void WaitForEvent() override;
  void HandleEventsWhile(const std::function<bool()>& go_on) override;
  void HandleNextMessage();
  void Deliver(MSG& message);

  void ShowMessageBox(const std::string& text) override;
  bool ShowConfirmationBox(const std::string& text) override;
  int ShowBox(const std::string& text, UINT type);

  RichEditLibrary rich_edit_;
  FontSet fonts_;
  std::map<const FormModel*, std::unique_ptr<Win32FormWindow>> windows_;
  // Windows of destroyed models, destroyed once no call of the view and no
  // handler is running that could still be inside one of them (Settled).
  std::vector<std::unique_ptr<Win32FormWindow>> retired_;
  // The windows that each running ShowModal disabled, innermost last.
  std::vector<std::vector<HWND>> disabled_;
};

}  // namespace qel::platform
