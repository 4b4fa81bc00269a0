/*
 * Implements the View calls in terms of toolkit hooks. Each call that pumps events pushes a
 * CallScope naming the form whose closing ends it. The view observes every form it shows and wakes
 * waits when an awaited form is hidden, gets a modal result or is destroyed. Handlers run through
 * Dispatch, which holds an escaping exception until the pumping call returns and RethrowHeld
 * raises it.
 */
#include "platform/view/view_core.h"

#include <algorithm>
#include <utility>

#include "platform/error.h"

namespace qel::platform {
namespace {

void Erase(std::vector<FormModel*>& forms, const FormModel* form) {
  forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
}

}  // namespace

// Marks a call of the view inside which events are handled, with the form
// whose closing or destruction ends it.
class ViewCore::CallScope {
 public:
  CallScope(ViewCore& view, FormModel* form) : view_(view) { view_.calls_.push_back(form); }
  ~CallScope() {
    // Settled fires only when the outermost call ends outside any handler.
    view_.calls_.pop_back();
    if (view_.calls_.empty() && view_.dispatch_depth_ == 0) view_.Settled();
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  // Whether the form of this call still exists.
  bool FormAlive() const { return view_.calls_.back() != nullptr; }

 private:
  ViewCore& view_;
};

ViewCore::~ViewCore() {
  for (FormModel* form : tracked_) form->RemoveObserver(this);
}

void ViewCore::Track(FormModel& form) {
  // Tracking the same form twice adds one observer.
  if (tracked_.insert(&form).second) form.AddObserver(this);
}

void ViewCore::FormChanged(FormModel& form, const std::string& element, Change change) {
  // Element changes never end a wait.
  if (!element.empty()) return;
  if (change == Change::kDestroyed) return Forget(form);
  // A modal result ends a wait only while the form is inside ShowModal.
  const bool ends_waits =
      (change == Change::kShowing && !form.Showing()) ||
      (change == Change::kModalResult && form.GetModalResult() != ModalResult::kNone && InModal(form));
  if (ends_waits && Awaited(form)) WakeWaits();
}

void ViewCore::Forget(FormModel& form) {
  const bool awaited = Awaited(form);
  // Entries are nulled rather than erased, so each CallScope still pops its own slot and sees
  // FormAlive false.
  std::replace(calls_.begin(), calls_.end(), &form, static_cast<FormModel*>(nullptr));
  Erase(modal_, &form);
  tracked_.erase(&form);
  DropWindow(form);
  if (awaited) WakeWaits();
}

bool ViewCore::InModal(const FormModel& form) const {
  return std::find(modal_.begin(), modal_.end(), &form) != modal_.end();
}

bool ViewCore::Awaited(const FormModel& form) const {
  return std::find(calls_.begin(), calls_.end(), &form) != calls_.end();
}

// --- Events and exceptions ---

void ViewCore::Dispatch(const std::function<void()>& handler) {
  // While an exception is held, every further handler is dropped.
  if (held_) return;
  ++dispatch_depth_;
  try {
    handler();
  } catch (const std::exception& error) {
    try {
      // Without a hook, `throw;` rethrows the handler's exception into the catch below. A hook
      // that returns normally swallows it.
      if (!hook_) throw;
      hook_(error);
    } catch (...) {
      held_ = std::current_exception();
    }
  } catch (...) {
    held_ = std::current_exception();
  }
  --dispatch_depth_;
  // Waits end so the pumping call can return and raise it.
  if (held_) WakeWaits();
}

void ViewCore::RethrowHeld() {
  if (!held_) return;
  // Cleared before raising, so later calls start with nothing held.
  std::rethrow_exception(std::exchange(held_, nullptr));
}

FormWindowLinks ViewCore::LinksFor(FormModel& form) {
  return {[this](const std::function<void()>& handler) { Dispatch(handler); },
          [this, &form] { Dispatch([this, &form] { PressCloseBox(form); }); }};
}

void ViewCore::PressCloseBox(FormModel& form) {
  form.SetModalResult(ModalResult::kCancel);
  Close(form);
}

void ViewCore::ProcessPendingEvents() {
  {
    CallScope scope(*this, nullptr);
    HandlePendingEvents();
  }
  RethrowHeld();
}

void ViewCore::WaitAndHandleEvent() {
  {
    CallScope scope(*this, nullptr);
    WaitForEvent();
  }
  RethrowHeld();
}

void ViewCore::AwaitModalResult(FormModel&, const std::function<bool()>& go_on) { HandleEventsWhile(go_on); }

// --- Forms ---

ViewCore::Placement ViewCore::PlacementOf(const FormModel& form, const FormModel* owner) const {
  switch (form.Description().position) {
    case FormPosition::kDefault: return {};
    case FormPosition::kOwnerCenter:
      // A hidden or missing owner falls through to screen centre, like kScreenCenter.
      if (owner != nullptr && owner->Showing()) return {true, owner};
      break;
    case FormPosition::kScreenCenter: break;
  }
  return {true, nullptr};
}

void ViewCore::Show(FormModel& form) {
  OpenWindow(form);
  Track(form);
  if (form.Showing()) return;
  ShowFormWindow(form, PlacementOf(form, nullptr), false);
  form.SetShowing(true);
  form.Fire(Event::kShow);
}

void ViewCore::Close(FormModel& form) {
  HideFormWindow(form);
  // Outside ShowModal, the modal result is left as it is.
  if (InModal(form) && form.GetModalResult() == ModalResult::kNone) form.SetModalResult(ModalResult::kCancel);
  form.SetShowing(false);
}

void ViewCore::RunMessageLoop(FormModel& main_form) {
  if (show_main_form_ && !main_form.Showing()) Show(main_form);
  if (!main_form.Showing()) return;
  {
    CallScope scope(*this, &main_form);
    // Ends on a held exception, on the main form's destruction, or when it is hidden.
    HandleEventsWhile([&] { return !held_ && scope.FormAlive() && main_form.Showing(); });
  }
  RethrowHeld();
}

ModalResult ViewCore::ShowModal(FormModel& form, FormModel* owner) {
  OpenWindow(form);
  Track(form);
  if (form.Showing()) throw Exception(form.Name() + " is already showing and cannot be shown modally");
  // Clears a result left from an earlier run, which would otherwise end the wait at once.
  form.SetModalResult(ModalResult::kNone);
  modal_.push_back(&form);
  ShowFormWindow(form, PlacementOf(form, owner), true);
  form.SetShowing(true);
  bool alive = true;
  {
    CallScope scope(*this, &form);
    try {
      form.Fire(Event::kShow);
      AwaitModalResult(form, [&] {
        return !held_ && scope.FormAlive() && form.Showing() && form.GetModalResult() == ModalResult::kNone;
      });
    } catch (...) {
      // The modal state is undone before the exception leaves; a destroyed model passes nullptr.
      EndModal(scope.FormAlive() ? &form : nullptr);
      throw;
    }
    alive = scope.FormAlive();
  }
  EndModal(alive ? &form : nullptr);
  RethrowHeld();
  // A destroyed model's result cannot be read, so the result is kCancel.
  return alive ? form.GetModalResult() : ModalResult::kCancel;
}

void ViewCore::EndModal(FormModel* form) {
  if (form != nullptr) Erase(modal_, form);
  EndModalWindow(form);
  if (form != nullptr) form->SetShowing(false);
}

void ViewCore::Repaint(FormModel& form) { RepaintWindow(form, ""); }

void ViewCore::Repaint(FormModel& form, const std::string& element) {
  // Called only to check the element name.
  form.Bounds(element);  // raises for an unknown element
  RepaintWindow(form, element);
}

// --- Boxes ---

void ViewCore::ShowMessage(const std::string& text) {
  {
    CallScope scope(*this, nullptr);
    ShowMessageBox(text);
  }
  RethrowHeld();
}

bool ViewCore::Confirm(const std::string& text) {
  bool yes = false;
  {
    CallScope scope(*this, nullptr);
    yes = ShowConfirmationBox(text);
  }
  RethrowHeld();
  return yes;
}

}  // namespace qel::platform
