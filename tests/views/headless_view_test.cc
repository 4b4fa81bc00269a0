/*
 * Checks HeadlessView, which runs FormModels without a display. A test queues a script of user
 * events such as clicks, mouse enter, Esc, timer ticks and the close box, and
 * ProcessPendingEvents, WaitAndHandleEvent and RunMessageLoop deliver them to the showing forms.
 * Events a user could not cause are dropped, and most are listed in IgnoredEvents. Modal forms and
 * confirmations take answers queued before they appear, while message boxes, confirmations and
 * repaints are recorded for inspection. An empty script or a script mistake raises an Exception
 * instead of blocking, and console mode writes boxes to a stream and answers No.
 */
#include "platform/headless/headless_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/headless/console_prompts.h"
#include "tests/views/sample_form.h"

namespace qel::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

// Every handler the sample form names is bound to append its own name to log_, so the log shows
// which handlers ran and in what order.
class HeadlessViewTest : public ::testing::Test {
 protected:
  HeadlessViewTest() { BindAll(form_); }

  void BindAll(FormModel& form) {
    for (const char* handler : {"FormShow", "StopButtonClick", "OkButtonClick", "LinkClick", "LinkEnter",
                                "LinkLeave", "TickTimer"}) {
      // The captured handler is a pointer to a string literal, which stays valid after the loop
      // ends.
      form.Bind(handler, [this, handler] { log_.push_back(handler); });
    }
  }

  // Members are destroyed in reverse order, so form_ is destroyed while view_ still exists.
  HeadlessView view_;
  FormModel form_{testing::SampleForm()};
  std::vector<std::string> log_;
};

// Showing a form that already shows fires FormShow only once.
TEST_F(HeadlessViewTest, ShowingFiresOnShowOnce) {
  view_.Show(form_);
  view_.Show(form_);
  EXPECT_TRUE(form_.Showing());
  EXPECT_THAT(log_, ElementsAre("FormShow"));
}

// A pump delivers only what was queued when it started: the Link click queued by the stop handler
// stays pending (1), while LinkEnter, queued earlier, runs now. The next pump delivers it, and a
// pump with nothing queued returns at once.
TEST_F(HeadlessViewTest, APumpDeliversOnlyWhatWasQueuedWhenItWasCalled) {
  view_.Show(form_);
  form_.Bind("StopButtonClick", [&] {
    log_.push_back("stop");
    view_.QueueClick("Link");
  });
  view_.QueueClick("StopButton");
  view_.QueueMouseEnter("Link");
  view_.ProcessPendingEvents();
  EXPECT_THAT(log_, ElementsAre("FormShow", "stop", "LinkEnter"));
  EXPECT_EQ(view_.PendingEvents(), 1u);
  view_.ProcessPendingEvents();
  EXPECT_THAT(log_, ElementsAre("FormShow", "stop", "LinkEnter", "LinkClick"));
  view_.ProcessPendingEvents();  // nothing queued: returns at once
  EXPECT_EQ(view_.PendingEvents(), 0u);
}

// A pump called from a handler delivers the rest of the queue before that handler goes on, so
// LinkClick lands between "stop begins" and "stop ends".
TEST_F(HeadlessViewTest, AHandlerThatPumpsRunsTheNextEventsNestedInsideIt) {
  view_.Show(form_);
  form_.Bind("StopButtonClick", [&] {
    log_.push_back("stop begins");
    view_.ProcessPendingEvents();
    log_.push_back("stop ends");
  });
  view_.QueueClick("StopButton");
  view_.QueueClick("Link");
  view_.ProcessPendingEvents();
  EXPECT_THAT(log_, ElementsAre("FormShow", "stop begins", "LinkClick", "stop ends"));
}

// Each wait delivers exactly one event; with the script empty it raises, naming the waiting call,
// since nothing else could arrive.
TEST_F(HeadlessViewTest, WaitingDeliversOneEventAndRaisesWhenTheScriptIsEmpty) {
  view_.Show(form_);
  view_.QueueClick("Link");
  view_.QueueClick("Link");
  view_.WaitAndHandleEvent();
  EXPECT_EQ(view_.PendingEvents(), 1u);
  view_.WaitAndHandleEvent();
  EXPECT_THAT([&] { view_.WaitAndHandleEvent(); },
              ThrowsMessage<Exception>("The script has no more events (waiting in WaitAndHandleEvent)"));
}

// StopButton is disabled, Link hidden, Esc would press the disabled cancel button and the timer is
// off, so no handler runs. The first three are listed by form and element, while the tick on a
// disabled timer is not listed.
TEST_F(HeadlessViewTest, EventsAUserCouldNotCauseAreIgnoredAndRecorded) {
  view_.Show(form_);
  form_.SetEnabled("StopButton", false);
  form_.SetVisible("Link", false);
  view_.QueueClick("StopButton");
  view_.QueueMouseEnter("Link");
  view_.QueueEscape();
  view_.QueueTimerTick("Tick");  // the timer is disabled
  view_.ProcessPendingEvents();
  EXPECT_THAT(log_, ElementsAre("FormShow"));
  EXPECT_THAT(view_.IgnoredEvents(),
              ElementsAre("click SampleForm.StopButton", "mouse enter SampleForm.Link", "Esc SampleForm"));
}

// Esc presses StopButton, the form's cancel button, and once the timer is enabled its tick runs
// TickTimer.
TEST_F(HeadlessViewTest, EscPressesTheCancelButtonAndAnEnabledTimerTicks) {
  view_.Show(form_);
  form_.SetTimerEnabled("Tick", true);
  view_.QueueEscape();
  view_.QueueTimerTick("Tick");
  view_.ProcessPendingEvents();
  EXPECT_THAT(log_, ElementsAre("FormShow", "StopButtonClick", "TickTimer"));
}

TEST_F(HeadlessViewTest, ScriptMistakesAreClearErrors) {
  // Before any Show no form can take the click; each later script names something the showing form
  // lacks: an element, a timer, or the close box SampleForm's border does not have.
  view_.QueueClick("StopButton");
  EXPECT_THAT([&] { view_.ProcessPendingEvents(); },
              ThrowsMessage<Exception>("No form is showing to receive the click on StopButton"));
  view_.Show(form_);
  view_.QueueClick("Nope");
  EXPECT_THAT([&] { view_.ProcessPendingEvents(); }, ThrowsMessage<Exception>("Form SampleForm has no element Nope"));
  view_.QueueTimerTick("Nope");
  EXPECT_THAT([&] { view_.ProcessPendingEvents(); }, ThrowsMessage<Exception>("No showing form has the timer Nope"));
  view_.QueueCloseBox();
  EXPECT_THAT([&] { view_.ProcessPendingEvents(); }, ThrowsMessage<Exception>("The form SampleForm has no close box"));
}

// Without a hook, the handler's exception leaves ProcessPendingEvents and the Link click queued
// after it stays pending.
TEST_F(HeadlessViewTest, WithoutAHookAHandlersExceptionLeavesThePumpAndLaterEventsWait) {
  view_.Show(form_);
  form_.Bind("StopButtonClick", [] { throw Exception("handler failed"); });
  view_.QueueClick("StopButton");
  view_.QueueClick("Link");
  EXPECT_THAT([&] { view_.ProcessPendingEvents(); }, ThrowsMessage<Exception>("handler failed"));
  EXPECT_EQ(view_.PendingEvents(), 1u);
}

// The hook sees each exception a handler raises, and returning from it lets the pump go on. A bare
// throw inside the hook rethrows the exception being handled, so the same Exception leaves the
// pump.
TEST_F(HeadlessViewTest, TheHookHandlesAnExceptionOrRaisesTheSameObjectAgain) {
  view_.Show(form_);
  form_.Bind("StopButtonClick", [] { throw Exception("handler failed"); });
  std::vector<std::string> hooked;
  bool raise_again = false;
  view_.SetExceptionHook([&](const std::exception& error) {
    hooked.push_back(error.what());
    if (raise_again) throw;
  });
  view_.QueueClick("StopButton");
  view_.QueueClick("Link");
  view_.ProcessPendingEvents();  // handled: the pump goes on
  EXPECT_THAT(log_, ElementsAre("FormShow", "LinkClick"));

  raise_again = true;
  view_.QueueClick("StopButton");
  EXPECT_THAT([&] { view_.ProcessPendingEvents(); }, ThrowsMessage<Exception>("handler failed"));
  EXPECT_THAT(hooked, ElementsAre("handler failed", "handler failed"));
}

// LinkClick's exception, rethrown by the hook, leaves the inner pump called from StopButtonClick
// and is caught there; the outer pump then finishes normally.
TEST_F(HeadlessViewTest, AnExceptionRaisedAgainInANestedPumpReachesTheOuterHandler) {
  view_.Show(form_);
  std::string outer_saw;
  form_.Bind("StopButtonClick", [&] {
    try {
      view_.ProcessPendingEvents();
    } catch (const Exception& error) {
      outer_saw = error.Message();
    }
  });
  form_.Bind("LinkClick", [] { throw Exception("inner failed"); });
  view_.SetExceptionHook([](const std::exception&) { throw; });
  view_.QueueClick("StopButton");
  view_.QueueClick("Link");
  view_.ProcessPendingEvents();
  EXPECT_EQ(outer_saw, "inner failed");
}

// The loop shows the main form (FormShow) and delivers the first Link click. StopButtonClick then
// closes the form, which ends the loop with the last click still queued.
TEST_F(HeadlessViewTest, TheMessageLoopShowsTheMainFormAndEndsWhenItCloses) {
  form_.Bind("StopButtonClick", [&] { view_.Close(form_); });
  view_.QueueClick("Link");
  view_.QueueClick("StopButton");
  view_.QueueClick("Link");
  view_.RunMessageLoop(form_);
  EXPECT_THAT(log_, ElementsAre("FormShow", "LinkClick"));
  EXPECT_FALSE(form_.Showing());
  EXPECT_EQ(view_.PendingEvents(), 1u);
}

// With automatic showing off and the form hidden, the loop returns at once without FormShow. With
// it on, the form is shown and the loop waits on an empty script, which raises.
TEST_F(HeadlessViewTest, TheMessageLoopWithoutAutomaticShowingReturnsForAHiddenForm) {
  view_.SetShowMainForm(false);
  view_.RunMessageLoop(form_);
  EXPECT_THAT(log_, IsEmpty());
  view_.SetShowMainForm(true);
  EXPECT_THAT([&] { view_.RunMessageLoop(form_); },
              ThrowsMessage<Exception>("The script has no more events (waiting in the message loop)"));
}

// A second model from the same description, renamed PromptForm, with a dialog border that has a
// close box and placed at its owner's centre; its handlers log to the same log_.
class HeadlessModalTest : public HeadlessViewTest {
 protected:
  HeadlessModalTest() {
    FormDescription description = testing::SampleForm();
    description.name = "PromptForm";
    description.border = BorderStyle::kDialogCloseBox;
    description.position = FormPosition::kOwnerCenter;
    prompt_ = std::make_unique<FormModel>(std::move(description));
    BindAll(*prompt_);
  }
  std::unique_ptr<FormModel> prompt_;
};

// The OK answer sets the listed edit texts and presses OkButton, so the prompt's FormShow and
// OkButtonClick follow the main form's FormShow, and the prompt is hidden once ShowModal returns
// kOk.
TEST_F(HeadlessModalTest, AModalFormAnsweredWithOkKeepsTheEditTexts) {
  view_.Show(form_);
  view_.AnswerNextModalWithOk({{"NameEdit", "Jo Smith"}});
  EXPECT_EQ(view_.ShowModal(*prompt_, &form_), ModalResult::kOk);
  EXPECT_EQ(prompt_->Text("NameEdit"), "Jo Smith");
  EXPECT_FALSE(prompt_->Showing());
  EXPECT_THAT(log_, ElementsAre("FormShow", "FormShow", "OkButtonClick"));
}

// Closing by the close box gives kCancel and keeps the edit text it had before.
TEST_F(HeadlessModalTest, TheCloseBoxEndsAModalFormWithCancel) {
  prompt_->SetText("NameEdit", "before");
  view_.AnswerNextModalWithCloseBox();
  EXPECT_EQ(view_.ShowModal(*prompt_, nullptr), ModalResult::kCancel);
  EXPECT_EQ(prompt_->Text("NameEdit"), "before");
}

// A form closed by its own FormShow handler ends with kCancel, with no scripted answer needed.
TEST_F(HeadlessModalTest, ClosingTheFormWhileShownModallyGivesCancel) {
  prompt_->Bind("FormShow", [&] { view_.Close(*prompt_); });
  EXPECT_EQ(view_.ShowModal(*prompt_, nullptr), ModalResult::kCancel);
}

// A missing answer raises, and so does a close-box answer for SampleForm, which has no close box;
// in both cases the form is not left showing.
TEST_F(HeadlessModalTest, ModalMistakesAreClearErrors) {
  EXPECT_THAT([&] { view_.ShowModal(*prompt_, nullptr); },
              ThrowsMessage<Exception>("The form PromptForm was shown modally without a scripted answer"));
  EXPECT_FALSE(prompt_->Showing());
  view_.AnswerNextModalWithCloseBox();
  EXPECT_THAT([&] { view_.ShowModal(form_, nullptr); },
              ThrowsMessage<Exception>("The form SampleForm has no close box"));
  EXPECT_FALSE(form_.Showing());
}

// While the prompt shows, the Link click queued from its FormShow goes to the prompt, whose
// rebound LinkClick logs "prompt link". Rebinding FormShow is why the prompt's show is not logged,
// and the OK answer follows that handler.
TEST_F(HeadlessModalTest, WhileAModalFormShowsClicksGoToIt) {
  view_.Show(form_);
  prompt_->Bind("FormShow", [&] {
    view_.QueueClick("Link");
    view_.ProcessPendingEvents();
  });
  prompt_->Bind("LinkClick", [&] { log_.push_back("prompt link"); });
  view_.AnswerNextModalWithOk();
  view_.ShowModal(*prompt_, &form_);
  EXPECT_THAT(log_, ElementsAre("FormShow", "prompt link", "OkButtonClick"));
}

TEST_F(HeadlessViewTest, BoxesAreRecordedAndConfirmationsTakeScriptedAnswers) {
  // Answers are used in the order queued; a confirmation without one raises but is still recorded.
  view_.AnswerNextConfirmation(true);
  view_.AnswerNextConfirmation(false);
  view_.ShowMessage("hello");
  EXPECT_TRUE(view_.Confirm("first?"));
  EXPECT_FALSE(view_.Confirm("second?"));
  EXPECT_THAT([&] { view_.Confirm("third?"); },
              ThrowsMessage<Exception>("The confirmation \"third?\" has no scripted answer"));
  EXPECT_THAT(view_.Messages(), ElementsAre("hello"));
  EXPECT_THAT(view_.Confirmations(), ElementsAre("first?", "second?", "third?"));
}

// The destroyed form leaves the view, so no showing form is left to take the click.
TEST_F(HeadlessViewTest, ADestroyedFormIsDroppedFromTheView) {
  auto other = std::make_unique<FormModel>(testing::SampleForm());
  BindAll(*other);
  view_.Show(*other);
  other.reset();
  view_.QueueClick("Link");
  EXPECT_THAT([&] { view_.ProcessPendingEvents(); },
              ThrowsMessage<Exception>("No form is showing to receive the click on Link"));
}

// A whole-form repaint is recorded by form name, an element's as form.element, and an unknown
// element raises.
TEST_F(HeadlessViewTest, RepaintsAreRecorded) {
  view_.Repaint(form_);
  view_.Repaint(form_, "TitleLabel");
  EXPECT_THAT(view_.Repaints(), ElementsAre("SampleForm", "SampleForm.TitleLabel"));
  EXPECT_THROW(view_.Repaint(form_, "Nope"), Exception);
}

// Console mode has no display, so showing a form normally or modally raises. Boxes go to standard
// error one line each, the confirmation is answered No, and the message is still recorded.
TEST(HeadlessConsoleTest, WithoutADisplayNothingShowsAndBoxesGoToStandardError) {
  HeadlessView view(HeadlessView::Mode::kConsole);
  FormModel form(testing::SampleForm());
  EXPECT_FALSE(view.HasDisplay());
  EXPECT_THROW(view.Show(form), Exception);
  EXPECT_THROW(view.ShowModal(form, nullptr), Exception);
  ::testing::internal::CaptureStderr();
  view.ShowMessage("Update error: x");
  bool answer = view.Confirm("Run it?");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answer);
  EXPECT_EQ(err, "Update error: x\nRun it? (answered No)\n");
  EXPECT_THAT(view.Messages(), ElementsAre("Update error: x"));
}

// The message is written as given, its CR LF kept, followed by a newline; the confirmation is
// answered No.
TEST(ConsolePromptsTest, WritesBoxesToItsStreamAndAnswersNo) {
  std::ostringstream out;
  ConsolePrompts prompts(out);
  prompts.ShowMessage("line one\r\nline two");
  EXPECT_FALSE(prompts.Confirm("Continue?"));
  EXPECT_EQ(out.str(), "line one\r\nline two\nContinue? (answered No)\n");
}

}  // namespace
}  // namespace qel::platform
