/*
 * Checks FormModel, which holds the display-independent state of one form built from a
 * FormDescription. That state covers which handler names its events call, element attributes,
 * status lines, caret and progress ranges, and the layout of aligned strips. Most tests start from
 * a fresh model of testing::SampleForm(), so every name, size and handler name they expect comes
 * from that description. Handlers are bound under the name the description gives an event, and
 * Fire, Click and Tick look that name up before running anything. Changes are also reported to
 * registered FormObserver objects, including elements moved by a relayout and the model's own
 * destruction.
 */
#include "platform/form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "tests/views/sample_form.h"

namespace qel::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::ThrowsMessage;

// Each test gets its own model, so bindings, attributes and layout changes made in one test never
// reach another.
class FormModelTest : public ::testing::Test {
 protected:
  FormModel form_{testing::SampleForm()};
};

// Bind takes the handler name, not the event: the description maps the form's create event to
// FormCreate and StopButton's click to StopButtonClick, and the handlers run in the order their
// events fire.
TEST_F(FormModelTest, FiresTheHandlerBoundToTheNameTheDescriptionGives) {
  std::vector<std::string> calls;
  form_.Bind("FormCreate", [&] { calls.push_back("create"); });
  form_.Bind("StopButtonClick", [&] { calls.push_back("stop"); });
  form_.Fire(Event::kCreate);
  form_.Click("StopButton");
  EXPECT_THAT(calls, ElementsAre("create", "stop"));
}

// A second Bind under the same name replaces the first, so only the later handler runs.
TEST_F(FormModelTest, RebindingReplacesTheHandler) {
  std::string called;
  form_.Bind("StopButtonClick", [&] { called = "base"; });
  form_.Bind("StopButtonClick", [&] { called = "derived"; });
  form_.Click("StopButton");
  EXPECT_EQ(called, "derived");
}

// The description names no handler for the form's destroy event or for a click on Status, so these
// events return without running or raising anything.
TEST_F(FormModelTest, AnEventWithoutAHandlerNameDoesNothing) {
  EXPECT_NO_THROW(form_.Fire(Event::kDestroy));
  EXPECT_NO_THROW(form_.Fire("Status", Event::kClick));
}

// OkButton's click and the form's show event do name handlers (OkButtonClick, FormShow) that this
// fixture never binds, so each raises an Exception instead of being skipped.
TEST_F(FormModelTest, AHandlerNamedButNotBoundIsAClearError) {
  EXPECT_THAT([&] { form_.Click("OkButton"); },
              ThrowsMessage<Exception>("Handler OkButtonClick of OkButton is not bound"));
  EXPECT_THROW(form_.Fire(Event::kShow), Exception);
}

// Click does not catch what a handler throws; the exception reaches the caller.
TEST_F(FormModelTest, HandlerExceptionsPassThrough) {
  form_.Bind("LinkClick", [] { throw Exception("boom"); });
  EXPECT_THROW(form_.Click("Link"), Exception);
}

// StopButton's click leaves the modal result at kNone, while OkButton's click sets kOk before
// calling OkButtonClick, which is why the handler reads kOk.
TEST_F(FormModelTest, AnOkButtonSetsTheModalResultBeforeItsHandlerRuns) {
  ModalResult seen = ModalResult::kNone;
  form_.Bind("OkButtonClick", [&] { seen = form_.GetModalResult(); });
  form_.Bind("StopButtonClick", [] {});
  form_.Click("StopButton");
  EXPECT_EQ(form_.GetModalResult(), ModalResult::kNone);
  form_.Click("OkButton");
  EXPECT_EQ(seen, ModalResult::kOk);
}

// The timer starts disabled, so the first Tick runs nothing and only the tick after enabling
// counts: 1 tick. The interval of 20 comes from the description.
TEST_F(FormModelTest, ATimerTicksOnlyWhileEnabled) {
  int ticks = 0;
  form_.Bind("TickTimer", [&] { ++ticks; });
  form_.Tick("Tick");
  form_.SetTimerEnabled("Tick", true);
  form_.Tick("Tick");
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(form_.TimerInterval("Tick"), 20);
}

// Actionable checks the element and each parent: disabling OkButton makes it false, and after
// re-enabling it, hiding its parent BottomPanel makes it false again.
TEST_F(FormModelTest, ActionableNeedsTheElementAndItsParentsVisibleAndEnabled) {
  EXPECT_TRUE(form_.Actionable("OkButton"));
  form_.SetEnabled("OkButton", false);
  EXPECT_FALSE(form_.Actionable("OkButton"));
  form_.SetEnabled("OkButton", true);
  form_.SetVisible("BottomPanel", false);
  EXPECT_FALSE(form_.Actionable("OkButton"));
}

// The order is the description's element order, and it includes the non-visual Tick and Events.
TEST_F(FormModelTest, ComponentsKeepTheDescriptionsOrder) {
  EXPECT_THAT(form_.ComponentNames(),
              ElementsAre("TopPanel", "TitleLabel", "Busy", "BarPanel", "Bar", "MiddlePanel", "Status",
                          "BottomPanel", "StopButton", "OkButton", "Link", "NameEdit", "Tick", "Events"));
}

// Each appended line records the colour and bold state current at that moment; later changes
// restyle no earlier line. Status starts navy and not bold.
TEST_F(FormModelTest, StatusLinesCarryTheAttributesCurrentWhenAppended) {
  EXPECT_EQ(form_.CurrentColor("Status"), Color::kNavy);
  EXPECT_FALSE(form_.CurrentBold("Status"));
  form_.AppendLine("Status", "plain");
  form_.SetCurrentBold("Status", true);
  form_.SetCurrentColor("Status", Color::kRed);
  form_.AppendLine("Status", "alarm");
  form_.AppendLine("Status", "still red");
  form_.SetCurrentBold("Status", false);
  form_.SetCurrentColor("Status", Color::kNavy);
  form_.AppendLine("Status", "calm");
  EXPECT_THAT(form_.Lines("Status"),
              ElementsAre(StatusLine{"plain", Color::kNavy, false}, StatusLine{"alarm", Color::kRed, true},
                          StatusLine{"still red", Color::kRed, true}, StatusLine{"calm", Color::kNavy, false}));
}

TEST_F(FormModelTest, CaretPositionsCountUtf16UnitsAndLineBreaks) {
  form_.AppendLine("Status", "ab");
  form_.AppendLine("Status", "Vantrell\xC2\xAE");  // one unit
  form_.AppendLine("Status", "\xF0\x9F\x98\x80");  // two units
  EXPECT_EQ(form_.TextLength("Status"), 3 + 10 + 3);
  EXPECT_EQ(form_.CaretPosition("Status"), 16);
  form_.SetCaretPosition("Status", form_.TextLength("Status") - 1);
  EXPECT_EQ(form_.CaretPosition("Status"), 15);
  form_.SetCaretPosition("Status", 99);
  EXPECT_EQ(form_.CaretPosition("Status"), 16);
  form_.SetCaretPosition("Status", -1);
  EXPECT_EQ(form_.CaretPosition("Status"), 0);
}

// The position is kept within min..max: 9 with max 4 gives 4, lowering max from 1000 to 4 pulls
// 700 down to 4, and with min 2 a requested 0 becomes 2.
TEST_F(FormModelTest, TheProgressPositionStaysInsideTheRange) {
  EXPECT_EQ(form_.ProgressMax("Bar"), 4);
  form_.SetProgressPosition("Bar", 9);
  EXPECT_EQ(form_.ProgressPosition("Bar"), 4);
  form_.SetProgressMax("Bar", 1000);
  form_.SetProgressPosition("Bar", 700);
  form_.SetProgressMax("Bar", 4);
  EXPECT_EQ(form_.ProgressPosition("Bar"), 4);
  form_.SetProgressMin("Bar", 2);
  form_.SetProgressPosition("Bar", 0);
  EXPECT_EQ(form_.ProgressPosition("Bar"), 2);
}

// Values are stored as given, and the model leaves the ampersand in OkButton's caption from the
// description.
TEST_F(FormModelTest, EditTextAndCaptionsAreKept) {
  form_.SetText("NameEdit", "Jo Smith");
  form_.SetCaption("TitleLabel", "Ready");
  form_.SetFormCaption("Updater");
  form_.SetFont("Link", {.bold = false, .underline = true});
  EXPECT_EQ(form_.Text("NameEdit"), "Jo Smith");
  EXPECT_EQ(form_.Caption("TitleLabel"), "Ready");
  EXPECT_EQ(form_.FormCaption(), "Updater");
  EXPECT_EQ(form_.Font("Link"), (FontStyle{.bold = false, .underline = true}));
  EXPECT_EQ(form_.Caption("OkButton"), "&OK");
}

// Each case pairs a call on a missing element, or on an element of the wrong kind, with the exact
// message its Exception must carry.
TEST_F(FormModelTest, OperationsOnAWrongNameOrKindRaiseClearErrors) {
  struct Case {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[&] { form_.SetCaption("Nope", "x"); }, "Form SampleForm has no element Nope"},
      {[&] { form_.SetProgressPosition("TitleLabel", 1); }, "TitleLabel is not a progress bar"},
      {[&] { form_.AppendLine("TitleLabel", "x"); }, "TitleLabel is not a status display"},
      {[&] { form_.SetText("Status", "x"); }, "Status is not an edit"},
      {[&] { form_.SetTimerEnabled("Bar", true); }, "Bar is not a timer"},
  };
  for (const Case& c : cases) EXPECT_THAT(c.call, ThrowsMessage<Exception>(c.message));
}

// Building a FormModel validates the description: names must be non-empty and unique, and a parent
// must name a panel listed earlier. With the order checked in ComponentsKeepTheDescriptionsOrder,
// elements[1] is TitleLabel and elements[2] is Busy.
TEST(FormModelDescriptionTest, InconsistentDescriptionsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(FormDescription&)> change;
    const char* message;
  } cases[] = {
      {"duplicate", [](FormDescription& d) { d.elements[2].name = "TopPanel"; }, "two elements named TopPanel"},
      {"nameless", [](FormDescription& d) { d.elements[2].name = ""; }, "without a name"},
      {"missing parent", [](FormDescription& d) { d.elements[1].parent = "Nope"; }, "not an earlier panel"},
      {"label parent", [](FormDescription& d) { d.elements[2].parent = "TitleLabel"; }, "not an earlier panel"},
      {"later parent", [](FormDescription& d) { d.elements[1].parent = "BottomPanel"; }, "not an earlier panel"},
  };
  // Each case edits its own fresh copy, so one broken description never carries into the next
  // case.
  for (const Case& c : cases) {
    FormDescription description = testing::SampleForm();
    c.change(description);
    // Only a substring is matched, and the case name is streamed so a failure says which case
    // broke.
    EXPECT_THAT([&] { FormModel model(std::move(description)); }, ThrowsMessage<Exception>(HasSubstr(c.message)))
        << c.what;
  }
}

// Element returns a modifiable reference, which lets a derived description change one element
// before a model is built; an unknown name raises.
TEST(FormDescriptionTest, FindsElementsByNameForDerivedDescriptions) {
  FormDescription description = testing::SampleForm();
  description.Element("TopPanel").height = 77;
  EXPECT_EQ(FormModel(description).Height("TopPanel"), 77);
  EXPECT_THROW(description.Element("Nope"), Exception);
}

// --- Layout as the model applies it ---

TEST_F(FormModelTest, AlignedStripsAreLaidOutFromTheDescription) {
  // The 300x200 client area is cut from top and bottom: TopPanel takes 40 from y 0, BarPanel 30
  // from y 40, BottomPanel the last 40 from y 160, and MiddlePanel gets the 200-40-30-40 = 90 left
  // at y 70. Children's bounds are relative to their parent, so Status fills MiddlePanel at 0,0.
  // OkButton is 75 wide at 300-75 = 225, with StopButton next to it at 150.
  EXPECT_EQ(form_.Bounds("TopPanel"), (Rect{0, 0, 300, 40}));
  EXPECT_EQ(form_.Bounds("BarPanel"), (Rect{0, 40, 300, 30}));
  EXPECT_EQ(form_.Bounds("MiddlePanel"), (Rect{0, 70, 300, 90}));
  EXPECT_EQ(form_.Bounds("BottomPanel"), (Rect{0, 160, 300, 40}));
  EXPECT_EQ(form_.Bounds("Status"), (Rect{0, 0, 300, 90}));
  EXPECT_EQ(form_.Bounds("OkButton"), (Rect{225, 0, 75, 40}));
  EXPECT_EQ(form_.Bounds("StopButton"), (Rect{150, 0, 75, 40}));
  EXPECT_EQ(form_.Bounds("Busy"), (Rect{280, 12, 16, 16}));
}

TEST_F(FormModelTest, HeightChangesMoveTheOtherStrips) {
  // With TopPanel at height 0, BarPanel moves up to y 0 and MiddlePanel grows to 200-30-40 = 130
  // from y 30. A form height of 300 gives MiddlePanel 300-30-40 = 230 and moves BottomPanel to
  // 260; restoring both values restores the original bounds.
  form_.SetHeight("TopPanel", 0);
  EXPECT_EQ(form_.Bounds("BarPanel"), (Rect{0, 0, 300, 30}));
  EXPECT_EQ(form_.Bounds("MiddlePanel"), (Rect{0, 30, 300, 130}));
  form_.SetFormHeight(200 - 40 + 140);
  EXPECT_EQ(form_.Bounds("MiddlePanel"), (Rect{0, 30, 300, 230}));
  EXPECT_EQ(form_.Bounds("BottomPanel"), (Rect{0, 260, 300, 40}));
  form_.SetFormHeight(200);
  form_.SetHeight("TopPanel", 40);
  EXPECT_EQ(form_.Bounds("BarPanel"), (Rect{0, 40, 300, 30}));
  EXPECT_EQ(form_.Bounds("TopPanel"), (Rect{0, 0, 300, 40}));
}

TEST_F(FormModelTest, HiddenStripsTakeNoSpaceAndAClientElementKeepsItsLaidOutHeight) {
  // Hiding BarPanel frees its 30 rows, so MiddlePanel starts at 40 with 200-40-40 = 120; it fills
  // what is left, so SetHeight on it leaves 120.
  form_.SetVisible("BarPanel", false);
  EXPECT_EQ(form_.Bounds("MiddlePanel"), (Rect{0, 40, 300, 120}));
  form_.SetHeight("MiddlePanel", 5);
  EXPECT_EQ(form_.Height("MiddlePanel"), 120);
}

// Records each notification as an (element, change) pair in the order the model sends them.
class RecordingObserver : public FormObserver {
 public:
  void FormChanged(FormModel&, const std::string& element, Change change) override {
    changes.emplace_back(element, change);
  }
  std::vector<std::pair<std::string, Change>> changes;
};

TEST(FormModelObserverTest, ObserversHearEveryChangeIncludingRelaidOutElements) {
  RecordingObserver observer;
  {
    // The form lives in an inner scope so that its destruction reaches the observer, which
    // outlives it.
    FormModel form(testing::SampleForm());
    form.AddObserver(&observer);
    form.SetCaption("TitleLabel", "x");
    form.AppendLine("Status", "line");
    form.SetHeight("TopPanel", 10);
    form.SetShowing(true);
  }
  auto& c = observer.changes;
  EXPECT_EQ(c.front(), std::make_pair(std::string("TitleLabel"), Change::kCaption));
  EXPECT_EQ(c[1], std::make_pair(std::string("Status"), Change::kLineAppended));
  // SetHeight on TopPanel relays out the strips: the panels below it and their children report
  // kBounds, and BottomPanel keeps its bounds and reports nothing.
  for (const char* moved : {"TopPanel", "TitleLabel", "BarPanel", "MiddlePanel", "Status"}) {
    EXPECT_NE(std::find(c.begin(), c.end(), std::make_pair(std::string(moved), Change::kBounds)), c.end())
        << moved;
  }
  EXPECT_EQ(std::find(c.begin(), c.end(), std::make_pair(std::string("BottomPanel"), Change::kBounds)), c.end());
  // Form-level changes carry an empty element name, and the last two are showing and then
  // destroyed.
  EXPECT_THAT(std::vector(c.end() - 2, c.end()),
              ElementsAre(Pair("", Change::kShowing), Pair("", Change::kDestroyed)));
}

}  // namespace
}  // namespace qel::platform
