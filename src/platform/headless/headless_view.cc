#include "platform/headless/headless_view.h"

#include <algorithm>
#include <utility>

#include "platform/error.h"
#include "platform/view/escape_key.h"

namespace qel::platform {

HeadlessView::HeadlessView(Mode mode) : mode_(mode) {}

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

void HeadlessView::HandlePendingEvents() {
  const std::uint64_t end = next_sequence_;
  while (!ExceptionHeld() && !events_.empty() && events_.front().sequence < end) DeliverNext("ProcessPendingEvents");
}

void HeadlessView::WaitForEvent() { DeliverNext("WaitAndHandleEvent"); }

void HeadlessView::HandleEventsWhile(const std::function<bool()>& go_on) {
  while (go_on()) DeliverNext("the message loop");
}

void HeadlessView::DeliverNext(const char* waiting_in) {
  if (events_.empty()) {
    throw Exception(std::string("The script has no more events (waiting in ") + waiting_in + ")");
  }
  ScriptedEvent event = std::move(events_.front());
  events_.pop_front();
  Deliver(event);
}

void HeadlessView::Deliver(const ScriptedEvent& event) {
  Dispatch([this, &event] { Perform(event); });
}

void HeadlessView::Perform(const ScriptedEvent& event) {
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
      return PressEscape(ActiveForm("Esc"));
    case EventKind::kCloseBox:
      return PressCloseBoxOf(ActiveForm("close box"));
    case EventKind::kAction:
      return event.action();
  }
}

FormModel& HeadlessView::ActiveForm(const std::string& for_event) {
  if (!ModalForms().empty()) return *ModalForms().back();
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

void HeadlessView::PressEscape(FormModel& form) {
  const std::string button = EscapeButton(form, [](const std::string&) { return true; });
  if (button.empty()) {
    ignored_.push_back("Esc " + form.Name());
    return;
  }
  form.Click(button);
}

void HeadlessView::PressCloseBoxOf(FormModel& form) {
  if (form.Description().border != BorderStyle::kDialogCloseBox) {
    throw Exception("The form " + form.Name() + " has no close box");
  }
  PressCloseBox(form);
}

// --- Forms ---

void HeadlessView::OpenWindow(FormModel& form) {
  if (mode_ == Mode::kConsole) throw Exception(form.Name() + " cannot be shown without a display");
}

void HeadlessView::ShowFormWindow(FormModel& form, Placement, bool modal) {
  // A modal form is the active one while it shows (ModalForms).
  if (!modal) showing_.push_back(&form);
}

void HeadlessView::HideFormWindow(FormModel& form) { DropWindow(form); }

void HeadlessView::EndModalWindow(FormModel* form) {
  if (form != nullptr) DropWindow(*form);
}

void HeadlessView::DropWindow(FormModel& form) {
  showing_.erase(std::remove(showing_.begin(), showing_.end(), &form), showing_.end());
}

void HeadlessView::RepaintWindow(FormModel& form, const std::string& element) {
  repaints_.push_back(element.empty() ? form.Name() : form.Name() + "." + element);
}

void HeadlessView::AwaitModalResult(FormModel& form, const std::function<bool()>& go_on) {
  if (!go_on()) return;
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

// --- Boxes ---

void HeadlessView::ShowMessageBox(const std::string& text) {
  messages_.push_back(text);
  if (mode_ == Mode::kConsole) console_.ShowMessage(text);
}

bool HeadlessView::ShowConfirmationBox(const std::string& text) {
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
