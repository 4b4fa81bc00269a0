#pragma once

#include "platform/win32/win32_api.h"

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/view.h"
#include "platform/win32/view/font_set.h"
#include "platform/win32/view/status_display.h"
#include "platform/win32/view/win32_form_window.h"

namespace qel::platform {

// The view with real Win32 windows, built from any form description, on
// the thread that creates it (every call must come from that thread).
// Message and confirmation boxes are MessageBoxW boxes with the view's
// title, modal to all the thread's windows. The constructor loads the
// common and rich-text controls and raises qel::Exception when they cannot
// be loaded.
//
// Events are the thread's window messages. Event handlers run through the
// exception hook. An exception the hook raises again (or any exception
// without a hook) is held while Windows finishes the message that caused
// it (never thrown through a window procedure), ends the innermost waiting
// call of this view, and is raised from it (ProcessPendingEvents,
// WaitAndHandleEvent, RunMessageLoop, ShowModal, ShowMessage, Confirm).
// Events that come after such an exception before it is raised are dropped.
class Win32View : public View, private FormObserver {
 public:
  Win32View();
  ~Win32View() override;

  // The window of a form this view has shown, or nullptr.
  Win32FormWindow* Window(const FormModel& form) const;

  bool HasDisplay() const override { return true; }
  void SetTitle(const std::string& title) override { title_ = title; }
  std::string Title() const override { return title_; }
  void SetShowMainForm(bool show) override { show_main_form_ = show; }
  void Show(FormModel& form) override;
  void Close(FormModel& form) override;
  void RunMessageLoop(FormModel& main_form) override;
  void ProcessPendingEvents() override;
  void WaitAndHandleEvent() override;
  void Repaint(FormModel& form) override;
  void Repaint(FormModel& form, const std::string& element) override;
  ModalResult ShowModal(FormModel& form, FormModel* owner) override;
  void SetExceptionHook(ExceptionHook hook) override { hook_ = std::move(hook); }
  void ShowMessage(const std::string& text) override;
  bool Confirm(const std::string& text) override;

 private:
  // A call of this view inside which messages are handled, with the form
  // whose closing or destruction ends it (nullptr once destroyed).
  struct Context {
    FormModel* form;
  };
  class ContextScope;

  void FormChanged(FormModel& form, const std::string& element, Change change) override;
  Win32FormWindow& WindowFor(FormModel& form);
  void Place(Win32FormWindow& window, const FormModel& form, const FormModel* owner);
  void Dispatch(const std::function<void()>& handler);
  void HandlePendingMessages();
  void HandleNextMessage();
  void Deliver(MSG& message);
  int ShowBox(const std::string& text, UINT type);
  void RethrowPending();
  void ReleaseRetired();
  bool InModal(const FormModel& form) const;
  std::vector<HWND> DisableOtherWindows(const FormModel& form);
  void EndModal(FormModel& form, const std::vector<HWND>& disabled);

  RichEditLibrary rich_edit_;
  FontSet fonts_;
  std::map<const FormModel*, std::unique_ptr<Win32FormWindow>> windows_;
  // Windows of destroyed models, destroyed once no call of the view and no
  // handler is running that could still be inside one of them.
  std::vector<std::unique_ptr<Win32FormWindow>> retired_;
  std::vector<Context> contexts_;
  std::vector<FormModel*> modal_;
  std::exception_ptr pending_;
  int dispatch_depth_ = 0;
  ExceptionHook hook_;
  std::string title_;
  bool show_main_form_ = true;
};

}  // namespace qel::platform
