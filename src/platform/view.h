#pragma once

#include <exception>
#include <functional>
#include <string>

#include "platform/form.h"
#include "platform/user_prompts.h"

namespace qel::platform {

// Renders form models and runs the one UI thread's event handling; also the
// message and confirmation boxes. The Qt view builds real windows; the
// headless view keeps the models only and delivers scripted events.
//
// Events (button presses, timer ticks, mouse enter/leave, the close box) are
// delivered only from inside ProcessPendingEvents, WaitAndHandleEvent,
// RunMessageLoop and ShowModal (with real windows also while a message box
// waits), so handlers run nested in the call that pumped. A view holds no
// ownership of the models it shows; a model being destroyed is dropped by
// the view (FormModel tells it).
class View : public UserPrompts {
 public:
  // Called for an exception that escapes a handler delivered by the view's
  // event handling. It is called from inside the catch block, so the hook
  // may `throw;` to raise the same exception again: it then leaves the
  // pumping call that delivered the event. Without a hook, the exception
  // leaves that call directly.
  using ExceptionHook = std::function<void(const std::exception& error)>;

  // Whether forms can be seen. False for the console path: a run that would
  // be visual says so on standard error and runs without showing forms.
  virtual bool HasDisplay() const = 0;

  // The application title (message box titles, task bar).
  virtual void SetTitle(const std::string& title) = 0;
  virtual std::string Title() const = 0;

  // Whether RunMessageLoop shows its main form when it is not shown yet.
  virtual void SetShowMainForm(bool show) = 0;

  // Shows the form modelessly (the first time, the view builds it), then
  // fires its OnShow handler. Returns at once; exceptions of OnShow pass
  // through. Showing a form that is showing does nothing.
  virtual void Show(FormModel& form) = 0;

  // Hides the form. Closing the main form ends RunMessageLoop; closing a
  // form shown modally ends ShowModal with kCancel unless a result is set.
  virtual void Close(FormModel& form) = 0;

  // Handles events until `main_form` is closed. Shows it first when
  // SetShowMainForm is on and it is not showing; returns at once when it is
  // not showing after that (closed already, or never shown).
  virtual void RunMessageLoop(FormModel& main_form) = 0;

  // Handles the events that are pending now and returns at once; never waits.
  virtual void ProcessPendingEvents() = 0;

  // Waits, sleeping, until at least one event comes, and handles it.
  virtual void WaitAndHandleEvent() = 0;

  // Draws now what has changed in the form, or one element of it, without
  // waiting for events to be handled. An unknown element raises
  // qel::Exception.
  virtual void Repaint(FormModel& form) = 0;
  virtual void Repaint(FormModel& form, const std::string& element) = 0;

  // Shows the form modally, centred as its description says (kOwnerCenter:
  // on `owner`, or on the screen without one), fires OnShow, handles events
  // until the form gets a modal result (an OK-kind button, the close box,
  // Close), hides it and returns the result. Raises qel::Exception when the
  // form is showing already; a model destroyed meanwhile gives kCancel.
  // Exceptions of OnShow pass through, the form hidden again.
  virtual ModalResult ShowModal(FormModel& form, FormModel* owner) = 0;

  // Replaces the hook; an empty function removes it.
  virtual void SetExceptionHook(ExceptionHook hook) = 0;

 protected:
  View() = default;
};

// Whether a display is available, decided from the environment only, so it
// can be asked before any toolkit object exists: DISPLAY or WAYLAND_DISPLAY
// set, or QT_QPA_PLATFORM naming a platform that needs neither ("offscreen",
// "minimal", ...; "xcb" still needs DISPLAY and "wayland" WAYLAND_DISPLAY).
// `lookup` returns an environment variable's value, or nullptr when unset.
bool DisplayAvailable(const std::function<const char*(const char*)>& lookup);
// The same on the process environment.
bool DisplayAvailable();

}  // namespace qel::platform
