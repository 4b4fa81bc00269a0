#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/form.h"

namespace qel::platform {

// What a form window needs of its view: `dispatch` runs an event's handler
// under the view's exception handling; `close_box` is what pressing the
// window's close box does.
struct FormWindowLinks {
  std::function<void(const std::function<void()>& handler)> dispatch;
  std::function<void()> close_box;
};

// What every real window of one form model does, whatever toolkit draws it:
// it builds the window element by element, mirrors every change of the
// model onto it, and turns the user's actions into the model's events,
// each delivered through the view. A toolkit's window derives from it and
// supplies the controls.
// - Progress and a status display's changes (new lines, caret moves,
//   scroll requests) are gathered and applied at the next pump of events or
//   at ApplyPendingChanges, all of them at once. A download moves the
//   progress for every block and a folder of small files adds lines for
//   every file: applying each as it came (a progress bar repaints itself, a
//   display lays out every line) cost visual runs a third of their time.
//   Every other change is applied as it comes.
// - Esc presses the first cancel-kind button that the user could press.
// - A close request counts only for a form with a close box.
// When the model is destroyed the window stops mirroring it: Model() turns
// nullptr, user actions do nothing, and the toolkit retires the window.
class FormWindowCore : private FormObserver {
 public:
  ~FormWindowCore() override;

  // The model, or nullptr once it has been destroyed.
  FormModel* Model() const { return form_; }

  // Applies the gathered changes now; otherwise the next pump of events does.
  void ApplyPendingChanges();

 protected:
  // The model must outlive the window or tell it kDestroyed.
  FormWindowCore(FormModel& form, FormWindowLinks links);

  // Creates every element's control and gives it the model's state, then
  // starts mirroring the model. The toolkit's constructor calls it last.
  void Build();

  // --- The user's actions, as the toolkit's controls report them ---
  void DeliverClick(const std::string& element);
  // kMouseEnter or kMouseLeave.
  void DeliverMouse(const std::string& element, Event event);
  // A timer's time is up: its tick is delivered, and it is armed again
  // while the model's timer stays enabled.
  void DeliverTick(const std::string& timer);
  // The user changed an edit's text (the model takes it without an event).
  void TextEdited(const std::string& edit, const std::string& text);
  void EscapePressed();
  void CloseRequested();

  // --- What each toolkit supplies ---
  // Makes the control of an element (a timer's too, where the toolkit has
  // one); false when the element has nothing to show (an event hook).
  virtual bool CreateElement(const ElementDescription& element) = 0;
  // Reports the mouse over the element's control: entering and leaving,
  // and a label's clicks (see MouseWatched).
  virtual void WatchMouse(const std::string& element) = 0;
  // Shows a change of the form itself (kCaption, kBounds; others do nothing).
  virtual void ApplyForm(Change change) = 0;
  // Shows a change of an element: kCaption, kVisible, kEnabled, kBounds,
  // kFont, kColor, kProgress, kText, kTimer, kScrollToCaret. Only while the
  // model lives; a change that does not fit the element does nothing.
  virtual void Apply(const std::string& element, Change change) = 0;
  // Adds `lines[from...]` at the end of a status display, each with its
  // colour and weight.
  virtual void AppendLines(const std::string& display, const std::vector<StatusLine>& lines,
                           std::size_t from) = 0;
  virtual void MoveCaret(const std::string& display, int position) = 0;
  // Asks the toolkit to call ApplyPendingChanges at its next pump of
  // events; false when it could not.
  virtual bool PostApplyPending() = 0;
  // Whether the element's control can be seen on the screen now.
  virtual bool OnScreen(const std::string& element) const = 0;
  // The model is gone: stop the timers and hide the window.
  virtual void ModelDestroyed() = 0;

  // Whether an element's control reports the mouse: it has handlers for
  // entering or leaving, or it is a clickable element other than a button
  // (a button reports its own clicks).
  static bool MouseWatched(const ElementDescription& element);

 private:
  struct PendingChanges {
    bool progress = false;
    bool lines = false;   // new lines or a caret move
    bool scroll = false;  // asked to bring the caret into view
  };

  void FormChanged(FormModel& form, const std::string& element, Change change) override;
  void Mirror(const std::string& element, Change change);
  void Gather(const std::string& element, Change change);
  void ShowNewLines(const std::string& display);
  void Deliver(std::function<void(FormModel& form)> action);

  FormModel* form_;
  FormWindowLinks links_;
  std::map<std::string, std::size_t> lines_shown_;
  std::map<std::string, PendingChanges> pending_;
  bool apply_posted_ = false;
};

}  // namespace qel::platform
