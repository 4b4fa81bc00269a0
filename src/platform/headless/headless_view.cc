#include "platform/headless/headless_view.h"

#include <algorithm>
#include <utility>

#include "platform/error.h"

namespace qel::platform {
namespace {

void Erase(std::vector<FormModel*>& forms, FormModel* form) {
  forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
}

bool Contains(const std::vector<FormModel*>& forms, const FormModel* form) {
  return std::find(forms.begin(), forms.end(), form) != forms.end();
}

}  // namespace

HeadlessView::HeadlessView(Mode mode) : mode_(mode) {}

HeadlessView::~HeadlessView() {
  for (FormModel* form : tracked_) form->RemoveObserver(this);
}

// --- The script ---

void HeadlessView::Queue(EventKind kind, std::string element, std::function<void()> action) {
  events_.push_back({next_sequence_++, kind, std::move(element), std::move(action)});
}

void HeadlessView::QueueClick(const std::string& element) { Queue(EventKind::kClick, element); }
void HeadlessView::QueueMouseEnter(const std::string& element) { Queue(EventKind::kMouseEnter, element); }
void HeadlessView::QueueMouseLeave(const std::string& element) { Queue(EventKind::kMouseLeave, element); }
void HeadlessView::QueueTimerTick(const std::string& timer) { Queue(EventKind::kTimerTick, timer); }
void HeadlessView::QueueEscape() { Queue(EventKind::kEscape, ""); }
void HeadlessView::QueueCloseBox() { Queue(EventKind::kCloseBox, ""); }
void HeadlessView::QueueAction(std::function<void()> action) { Queue(EventKind::kAction, "", std::move(action)); }

void HeadlessView::AnswerNextModalWithOk(std::map<std::string, std::string> edit_texts) {
  modal_answers_.push_back({true, std::move(edit_texts)});
}

void HeadlessView::AnswerNextModalWithCloseBox() { modal_answers_.push_back({false, {}}); }

void HeadlessView::AnswerNextConfirmation(bool yes) { confirmation_answers_.push_back(yes); }

// --- Delivery ---

void HeadlessView::DeliverNext(const char* waiting_in) {
  if (events_.empty()) {
    throw Exception(std::string("The script has no more events (waiting in ") + waiting_in + ")");
  }
  ScriptedEvent event = std::move(events_.front());
  events_.pop_front();
  Deliver(event);
}

void HeadlessView::Deliver(const ScriptedEvent& event) {
  try {
    Dispatch(event);
  } catch (const std::exception& error) {
    if (!hook_) throw;
    hook_(error);
  }
}

void HeadlessView::Dispatch(const ScriptedEvent& event) {
  switch (event.kind) {
    case EventKind::kClick: {
      FormModel& form = ActiveForm("click on " + event.element);
      return UserAction(form, event.element, "click", [&] { form.Click(event.element); });
    }
    case EventKind::kMouseEnter: {
      FormModel& form = ActiveForm("mouse entering " + event.element);
      return UserAction(form, event.element, "mouse enter",
                        [&] { form.Fire(event.element, Event::kMouseEnter); });
    }
    case EventKind::kMouseLeave: {
      FormModel& form = ActiveForm("mouse leaving " + event.element);
      return UserAction(form, event.element, "mouse leave",
                        [&] { form.Fire(event.element, Event::kMouseLeave); });
    }
    case EventKind::kTimerTick:
      return FormWithTimer(event.element).Tick(event.element);
    case EventKind::kEscape:
      return PressCancelButton(ActiveForm("Esc"));
    case EventKind::kCloseBox:
      return PressCloseBox(ActiveForm("close box"));
    case EventKind::kAction:
      return event.action();
  }
}

FormModel& HeadlessView::ActiveForm(const std::string& for_event) {
  if (!modal_.empty()) return *modal_.back();
  if (showing_.empty()) throw Exception("No form is showing to receive the " + for_event);
  return *showing_.back();
}

FormModel& HeadlessView::FormWithTimer(const std::string& timer) {
  for (auto form = showing_.rbegin(); form != showing_.rend(); ++form) {
    if ((*form)->Has(timer)) return **form;
  }
  throw Exception("No showing form has the timer " + timer);
}

void HeadlessView::UserAction(FormModel& form, const std::string& element, const std::string& what,
                              const std::function<void()>& action) {
  if (!form.Actionable(element)) {
    ignored_.push_back(what + " " + form.Name() + "." + element);
    return;
  }
  action();
}

void HeadlessView::PressCancelButton(FormModel& form) {
  for (const ElementDescription& e : form.Description().elements) {
    if (e.kind == ElementKind::kButton && e.button_kind == ButtonKind::kCancel && form.Actionable(e.name)) {
      return form.Click(e.name);
    }
  }
  ignored_.push_back("Esc " + form.Name());
}

void HeadlessView::PressCloseBox(FormModel& form) {
  if (form.Description().border != BorderStyle::kDialogCloseBox) {
    throw Exception("The form " + form.Name() + " has no close box");
  }
  form.SetModalResult(ModalResult::kCancel);
  Close(form);
}

// --- View ---

void HeadlessView::FormChanged(FormModel& form, const std::string& element, Change change) {
  if (!element.empty() || change != Change::kDestroyed) return;
  Erase(showing_, &form);
  Erase(modal_, &form);
  tracked_.erase(&form);
}

void HeadlessView::Track(FormModel& form) {
  if (tracked_.insert(&form).second) form.AddObserver(this);
}

void HeadlessView::RequireDisplay(const FormModel& form) const {
  if (mode_ == Mode::kConsole) throw Exception(form.Name() + " cannot be shown without a display");
}

void HeadlessView::Show(FormModel& form) {
  RequireDisplay(form);
  if (form.Showing()) return;
  Track(form);
  form.SetShowing(true);
  showing_.push_back(&form);
  form.Fire(Event::kShow);
}

void HeadlessView::Close(FormModel& form) {
  if (Contains(modal_, &form) && form.GetModalResult() == ModalResult::kNone) {
    form.SetModalResult(ModalResult::kCancel);
  }
  Erase(showing_, &form);
  form.SetShowing(false);
}

void HeadlessView::RunMessageLoop(FormModel& main_form) {
  if (show_main_form_ && !main_form.Showing()) Show(main_form);
  while (main_form.Showing()) DeliverNext("the message loop");
}

void HeadlessView::ProcessPendingEvents() {
  const std::uint64_t end = next_sequence_;
  while (!events_.empty() && events_.front().sequence < end) DeliverNext("ProcessPendingEvents");
}

void HeadlessView::WaitAndHandleEvent() { DeliverNext("WaitAndHandleEvent"); }

void HeadlessView::Repaint(FormModel& form) { repaints_.push_back(form.Name()); }

void HeadlessView::Repaint(FormModel& form, const std::string& element) {
  form.Bounds(element);  // raises for an unknown element
  repaints_.push_back(form.Name() + "." + element);
}

ModalResult HeadlessView::ShowModal(FormModel& form, FormModel* /*owner*/) {
  RequireDisplay(form);
  if (form.Showing()) throw Exception(form.Name() + " is already showing and cannot be shown modally");
  Track(form);
  form.SetModalResult(ModalResult::kNone);
  modal_.push_back(&form);
  form.SetShowing(true);
  try {
    form.Fire(Event::kShow);
    if (form.GetModalResult() == ModalResult::kNone) AnswerModal(form);
  } catch (...) {
    EndModal(form);
    throw;
  }
  EndModal(form);
  return form.GetModalResult();
}

void HeadlessView::AnswerModal(FormModel& form) {
  if (modal_answers_.empty()) {
    throw Exception("The form " + form.Name() + " was shown modally without a scripted answer");
  }
  ModalAnswer answer = std::move(modal_answers_.front());
  modal_answers_.pop_front();
  for (const auto& [edit, text] : answer.edit_texts) form.SetText(edit, text);
  ScriptedEvent event{0, EventKind::kCloseBox, "", {}};
  if (answer.ok) {
    const ElementDescription* ok = OkButton(form);
    if (ok == nullptr) throw Exception("The form " + form.Name() + " has no OK button");
    event = {0, EventKind::kClick, ok->name, {}};
  }
  Deliver(event);
}

const ElementDescription* HeadlessView::OkButton(const FormModel& form) {
  for (const ElementDescription& e : form.Description().elements) {
    if (e.kind == ElementKind::kButton && e.button_kind == ButtonKind::kOk) return &e;
  }
  return nullptr;
}

void HeadlessView::EndModal(FormModel& form) {
  if (!Contains(modal_, &form)) return;  // destroyed meanwhile
  Erase(modal_, &form);
  Erase(showing_, &form);
  form.SetShowing(false);
}

void HeadlessView::ShowMessage(const std::string& text) {
  messages_.push_back(text);
  if (mode_ == Mode::kConsole) console_.ShowMessage(text);
}

bool HeadlessView::Confirm(const std::string& text) {
  confirmations_.push_back(text);
  if (mode_ == Mode::kConsole) return console_.Confirm(text);
  if (confirmation_answers_.empty()) {
    throw Exception("The confirmation \"" + text + "\" has no scripted answer");
  }
  bool yes = confirmation_answers_.front();
  confirmation_answers_.pop_front();
  return yes;
}

}  // namespace qel::platform
