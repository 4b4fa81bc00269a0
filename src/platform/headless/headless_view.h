#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/console_prompts.h"
#include "platform/view/view_core.h"

namespace qel::platform {

// A view without windows. It keeps the shown forms' models and delivers a
// script of events, in order, when the logic pumps:
// - ProcessPendingEvents delivers the events queued at the moment it is
//   called (events queued by the handlers it runs wait for the next call);
// - WaitAndHandleEvent and RunMessageLoop deliver the next event, and raise
//   qel::Exception "The script has no more events (waiting in <call>)"
//   instead of hanging when there is none.
// Clicks, mouse and key events go to the active form (the modal form being
// shown, else the form shown last that is still showing); a timer tick goes
// to the showing form that has the timer. An event aimed at an element that
// is hidden or disabled (itself or a parent) is ignored and recorded in
// IgnoredEvents(), as a user could not have done it. An event naming an
// element the form does not have raises qel::Exception.
//
// Modes: kScripted (tests; HasDisplay() is true, message boxes are
// recorded, confirmations and modal forms take the scripted answers and raise
// qel::Exception when none is queued) and kConsole (a run without a display:
// HasDisplay() is false, message boxes and confirmations go to standard error
// through ConsolePrompts, a confirmation answers No, and showing a form raises
// qel::Exception "<form> cannot be shown without a display").
class HeadlessView : public ViewCore {
 public:
  enum class Mode { kScripted, kConsole };

  explicit HeadlessView(Mode mode = Mode::kScripted);

  // --- The script ---
  void QueueClick(const std::string& element);
  void QueueMouseEnter(const std::string& element);
  void QueueMouseLeave(const std::string& element);
  void QueueTimerTick(const std::string& timer);
  // The Esc key: presses the active form's cancel-kind button.
  void QueueEscape();
  // The active form's close box; raises at delivery when the form has none.
  void QueueCloseBox();
  // Any test code, run as an event is (through the exception hook), e.g. to
  // queue more events once the logic has reached a point.
  void QueueAction(std::function<void()> action);
  std::size_t PendingEvents() const { return events_.size(); }

  // The next ShowModal sets these edit texts, then presses the form's
  // OK-kind button (the form gets kOk) ...
  void AnswerNextModalWithOk(std::map<std::string, std::string> edit_texts = {});
  // ... or closes it with its close box (kCancel).
  void AnswerNextModalWithCloseBox();
  void AnswerNextConfirmation(bool yes);

  // --- What happened ---
  const std::vector<std::string>& Messages() const { return messages_; }
  const std::vector<std::string>& Confirmations() const { return confirmations_; }
  const std::vector<std::string>& IgnoredEvents() const { return ignored_; }
  // "<form>" or "<form>.<element>" for each Repaint call, in order.
  const std::vector<std::string>& Repaints() const { return repaints_; }

  bool HasDisplay() const override { return mode_ == Mode::kScripted; }

 private:
  enum class EventKind { kClick, kMouseEnter, kMouseLeave, kTimerTick, kEscape, kCloseBox, kAction };
  struct ScriptedEvent {
    std::uint64_t sequence;
    EventKind kind;
    std::string element;
    std::function<void()> action;
  };
  struct ModalAnswer {
    bool ok;
    std::map<std::string, std::string> edit_texts;
  };

  // Delivering the script.
  void Queue(EventKind kind, std::string element, std::function<void()> action = {});
  void HandlePendingEvents() override;
  void WaitForEvent() override;
  void HandleEventsWhile(const std::function<bool()>& go_on) override;
  void DeliverNext(const char* waiting_in);
  void Deliver(const ScriptedEvent& event);
  void Perform(const ScriptedEvent& event);
  FormModel& ActiveForm(const std::string& for_event);
  FormModel& FormWithTimer(const std::string& timer);
  void UserAction(FormModel& form, const std::string& element, const std::string& what,
                  const std::function<void()>& action);
  void PressEscape(FormModel& form);
  void PressCloseBoxOf(FormModel& form);

  // Forms, which have no windows here: the view keeps the order in which
  // they were shown.
  void OpenWindow(FormModel& form) override;
  void ShowFormWindow(FormModel& form, Placement placement, bool modal) override;
  void HideFormWindow(FormModel& form) override;
  void EndModalWindow(FormModel* form) override;
  void DropWindow(FormModel& form) override;
  void RepaintWindow(FormModel& form, const std::string& element) override;
  void AwaitModalResult(FormModel& form, const std::function<bool()>& go_on) override;
  static const ElementDescription* OkButton(const FormModel& form);

  // Boxes.
  void ShowMessageBox(const std::string& text) override;
  bool ShowConfirmationBox(const std::string& text) override;

  Mode mode_;
  ConsolePrompts console_;
  std::deque<ScriptedEvent> events_;
  std::uint64_t next_sequence_ = 0;
  std::deque<ModalAnswer> modal_answers_;
  std::deque<bool> confirmation_answers_;
  std::vector<FormModel*> showing_;  // shown modelessly, in the order they were shown
  std::vector<std::string> messages_;
  std::vector<std::string> confirmations_;
  std::vector<std::string> ignored_;
  std::vector<std::string> repaints_;
};

}  // namespace qel::platform
