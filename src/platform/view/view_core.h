#pragma once

#include <exception>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/view.h"
#include "platform/view/form_window_core.h"

namespace qel::platform {

// What every view does the same way, whatever draws its forms: the order in
// which Show, Close, ShowModal and RunMessageLoop show, fire, wait and hide;
// the stack of forms shown modally; and the exceptions that escape event
// handlers. A toolkit derives from it and supplies what only it can do
// (the protected hooks below): make, place, show and hide a form's window,
// handle its events, repaint, and show message boxes.
//
// Handlers that the toolkit delivers run through Dispatch. An exception that
// escapes one goes to the exception hook; one that the hook raises again
// (or any exception without a hook) is held: Dispatch runs nothing more,
// the waits of the view's calls end (see WakeWaits), and the exception is
// raised from the innermost call that handles events (ProcessPendingEvents,
// WaitAndHandleEvent, RunMessageLoop, ShowModal, ShowMessage, Confirm) once
// the toolkit has returned to it. Toolkits handle no further events while
// one is held (ExceptionHeld).
class ViewCore : public View, private FormObserver {
 public:
  ~ViewCore() override;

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

 protected:
  // Where a window goes when it is shown: left where the toolkit puts it,
  // or centred on `owner`'s window, or on the screen when `owner` is
  // nullptr (or has no window).
  struct Placement {
    bool centred = false;
    const FormModel* owner = nullptr;
  };

  ViewCore() = default;

  // Runs an event's handler under the exception handling described above.
  void Dispatch(const std::function<void()>& handler);
  bool ExceptionHeld() const { return held_ != nullptr; }
  // What a window of `form` made by this view reaches it through.
  FormWindowLinks LinksFor(FormModel& form);
  // What the form's close box does: the modal result kCancel, then Close.
  void PressCloseBox(FormModel& form);
  // The forms inside ShowModal, innermost last.
  const std::vector<FormModel*>& ModalForms() const { return modal_; }

  // --- What each toolkit supplies ---
  // Makes the form's window the first time the view shows the form; may
  // raise instead (a view that cannot show forms).
  virtual void OpenWindow(FormModel& form) = 0;
  // Places and shows the window. A modal one also becomes the only window
  // the user can reach, until EndModalWindow.
  virtual void ShowFormWindow(FormModel& form, Placement placement, bool modal) = 0;
  virtual void HideFormWindow(FormModel& form) = 0;
  // Hides a window shown modally and undoes what showing it modally did;
  // nullptr when its model was destroyed meanwhile.
  virtual void EndModalWindow(FormModel* form) = 0;
  // The model is being destroyed: forget its window.
  virtual void DropWindow(FormModel& form) = 0;
  // Handles the events pending now and returns; never waits.
  virtual void HandlePendingEvents() = 0;
  // Waits, sleeping, for at least one event and handles it.
  virtual void WaitForEvent() = 0;
  // Handles events, sleeping while none comes, for as long as `go_on`
  // holds; it is asked before each wait and after every wake (WakeWaits).
  virtual void HandleEventsWhile(const std::function<bool()>& go_on) = 0;
  // ShowModal's wait for the form's result, given the same `go_on`; the
  // base handles events while it holds.
  virtual void AwaitModalResult(FormModel& form, const std::function<bool()>& go_on);
  // Something that a call's `go_on` asks about has changed (a form it waits
  // for was hidden, got its modal result or was destroyed, or an exception
  // is held). A toolkit whose waits do not ask `go_on` after each event
  // ends them here, so that they ask again.
  virtual void WakeWaits() {}
  // Draws now what has changed in the window, or in one element of it
  // (`element` empty: the whole window).
  virtual void RepaintWindow(FormModel& form, const std::string& element) = 0;
  virtual void ShowMessageBox(const std::string& text) = 0;
  // True for Yes.
  virtual bool ShowConfirmationBox(const std::string& text) = 0;
  // No call of the view and no handler it delivered is running any more:
  // what a running handler could still be inside may be freed now.
  virtual void Settled() {}

 private:
  class CallScope;

  void FormChanged(FormModel& form, const std::string& element, Change change) override;
  void Track(FormModel& form);
  void Forget(FormModel& form);
  bool InModal(const FormModel& form) const;
  bool Awaited(const FormModel& form) const;
  Placement PlacementOf(const FormModel& form, const FormModel* owner) const;
  void EndModal(FormModel* form);
  void RethrowHeld();

  std::set<FormModel*> tracked_;  // models this view observes
  // The form whose closing ends each running call that handles events,
  // innermost last; nullptr for calls that wait for none, or once destroyed.
  std::vector<FormModel*> calls_;
  std::vector<FormModel*> modal_;
  std::exception_ptr held_;
  int dispatch_depth_ = 0;
  ExceptionHook hook_;
  std::string title_;
  bool show_main_form_ = true;
};

}  // namespace qel::platform
