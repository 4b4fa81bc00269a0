/*
 * Tests Win32View by showing the sample form and reading back the real Win32 controls it creates.
 * The tests cover layout, how model changes reach the controls and how typed text reaches the
 * model, the batching of status lines and progress between pumps, repainting, routing of keys,
 * clicks and hover to bound handlers, timers, modal forms and message boxes, how exceptions pass
 * through the pump, and window lifetime. MessageCounter subclasses a control to count chosen
 * messages, and MessageSink is a message-only window that counts WM_USER posts. WhenWindowAppears
 * answers a modal window from a thread timer while the modal loop runs. The fixture binds each
 * handler name to a lambda that appends that name to log_, so tests can check the order of events.
 */
#include "platform/win32_view/win32_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/error.h"
#include "tests/views/sample_form.h"

namespace qel::platform {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

std::wstring TextOf(HWND window) {
  // The extra slot leaves room for the terminating null that GetWindowTextW writes. Resizing to
  // the count it returns drops that null, and a window with no text gives an empty string.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  // GetClassNameW truncates to the 64-slot buffer, null included.
  GetClassNameW(window, name, 64);
  return name;
}

// Where a control sits in its parent's client area.
Rect BoundsOf(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  // MapWindowPoints treats the RECT as two POINTs and converts both corners from screen
  // coordinates into the parent's client coordinates. Subtracting the corners then gives width and
  // height.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Rect WindowBoundsOf(HWND window) {
  RECT r;
  // These are screen coordinates of the whole frame, caption and borders included, and are used
  // only to compare the centres of two top-level windows.
  GetWindowRect(window, &r);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  // WM_GETFONT returns the control's HFONT and GetObjectW copies its LOGFONTW. If no handle comes
  // back, the zero-initialised struct is returned.
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(font), &font);
  return font;
}

// Counts the messages of the given kinds that reach a control, ahead of its
// own window procedure.
class MessageCounter {
 public:
  MessageCounter(HWND control, std::vector<UINT> messages) : control_(control), messages_(std::move(messages)) {
    // Uses subclass id 1 with this object's address as reference data. The destructor removes the
    // subclass, and copying is deleted because the window holds that address.
    SetWindowSubclass(control_, Procedure, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  ~MessageCounter() { RemoveWindowSubclass(control_, Procedure, 1); }
  MessageCounter(const MessageCounter&) = delete;
  MessageCounter& operator=(const MessageCounter&) = delete;

  int count = 0;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                    DWORD_PTR data) {
    auto* self = reinterpret_cast<MessageCounter*>(data);
    // Counting happens before DefSubclassProc, so a message is counted even if the control ignores
    // it; every message is passed on unchanged.
    if (std::find(self->messages_.begin(), self->messages_.end(), message) != self->messages_.end()) ++self->count;
    return DefSubclassProc(window, message, wparam, lparam);
  }

  HWND control_;
  std::vector<UINT> messages_;
};

// A message-only window that counts the WM_USER messages posted to it.
class MessageSink {
 public:
  MessageSink() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = Procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"QelTestSink";
    // A second sink's registration fails because the class already exists, but the window is still
    // created from the class registered the first time.
    RegisterClassW(&window_class);
    // HWND_MESSAGE makes a message-only window, which is never shown and only receives messages.
    window_ = CreateWindowExW(0, L"QelTestSink", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  }
  ~MessageSink() { DestroyWindow(window_); }
  MessageSink(const MessageSink&) = delete;
  MessageSink& operator=(const MessageSink&) = delete;

  HWND Handle() const { return window_; }
  // The count is shared by every sink, so each test resets it to 0 after creating its sink.
  static int count;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_USER) {
      // WM_USER is consumed here and not passed to DefWindowProcW.
      ++count;
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND window_;
};
int MessageSink::count = 0;

// Runs `action` on the first visible, enabled top-level window of the class
// and title once it is up: modal boxes and forms wait for a user, so a test
// answers them from a timer.
std::function<bool()> pending_answer;

void CALLBACK AnswerTick(HWND, UINT, UINT_PTR timer, DWORD) {
  // The answer returns false until the window is ready, so the 10 ms timer keeps firing. After it
  // succeeds once, the answer is cleared and the timer that ran it is killed.
  if (pending_answer && pending_answer()) {
    pending_answer = nullptr;
    KillTimer(nullptr, timer);
  }
}

void WhenWindowAppears(const wchar_t* window_class, std::wstring title, std::function<void(HWND)> action) {
  // Captures are by value because the lambda runs later from the timer, after this function has
  // returned. A new call replaces any answer still pending.
  pending_answer = [window_class, title, action] {
    // FindWindowW looks only at top-level windows and needs an exact class and title.
    HWND window = FindWindowW(window_class, title.c_str());
    // Waiting until the window is both visible and enabled keeps the action from acting on a
    // window that is not yet up.
    if (window == nullptr || !IsWindowVisible(window) || !IsWindowEnabled(window)) return false;
    action(window);
    return true;
  };
  // A thread timer with no window fires only while this thread dispatches messages, which the
  // modal loop of ShowModal or of a message box does.
  SetTimer(nullptr, 0, 10, AnswerTick);
}

// The texts of a window's children (a message box's text and buttons).
std::vector<std::wstring> ChildTexts(HWND window) {
  std::vector<std::wstring> texts;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) {
        reinterpret_cast<std::vector<std::wstring>*>(data)->push_back(TextOf(child));
        // Returning TRUE continues the enumeration, which visits every descendant, not only direct
        // children.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

class Win32ViewTest : public ::testing::Test {
 protected:
  // Binding in the constructor means the FormShow from the first Show already appears in log_.
  Win32ViewTest() { BindAll(form_); }

  void BindAll(FormModel& form) {
    // FormCreate is not bound, so it never appears in log_.
    for (const char* handler : {"FormShow", "StopButtonClick", "OkButtonClick", "LinkClick", "LinkEnter",
                                "LinkLeave", "TickTimer"}) {
      // Each handler is a pointer to a string literal, so capturing it by value stays valid for
      // the model's lifetime.
      form.Bind(handler, [this, handler] { log_.push_back(handler); });
    }
  }

  // These two helpers dereference Window's result, so they need the form to have been shown.
  HWND Control(const std::string& name) { return view_.Window(form_)->Control(name); }
  HWND FormWindow() { return view_.Window(form_)->Handle(); }

  // Handles events until `done` holds; a bounded number of sleeping waits.
  void WaitUntil(const std::function<bool()>& done) {
    // The loop allows at most 500 waits. Each wait blocks until an event arrives, so the bound
    // counts events, not time.
    for (int i = 0; i < 500 && !done(); ++i) view_.WaitAndHandleEvent();
    ASSERT_TRUE(done());
  }

  // view_ is declared before form_, so the model is destroyed before the view.
  Win32View view_;
  FormModel form_{testing::SampleForm()};
  std::vector<std::string> log_;
};

TEST_F(Win32ViewTest, BuildsAControlForEveryElementAtItsLaidOutPlace) {
  view_.Show(form_);
  Win32FormWindow* window = view_.Window(form_);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window->Handle()));
  RECT client;
  GetClientRect(window->Handle(), &client);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 200);
  EXPECT_EQ(TextOf(window->Handle()), L"Sample %s");
  for (const std::string& name : form_.ComponentNames()) {
    ElementKind kind = form_.Kind(name);
    // Timers and the event hook have no window, so Control must return null for them. Every other
    // kind is checked against the model's laid-out bounds.
    if (kind == ElementKind::kTimer || kind == ElementKind::kEventHook) {
      EXPECT_EQ(window->Control(name), nullptr) << name;
      continue;
    }
    ASSERT_NE(window->Control(name), nullptr) << name;
    EXPECT_EQ(BoundsOf(window->Control(name)), form_.Bounds(name)) << name;
  }
  HWND title = Control("TitleLabel");
  EXPECT_EQ(TextOf(title), L"Checking %s");
  EXPECT_EQ(GetParent(title), Control("TopPanel"));
  // SS_TYPEMASK isolates the static control's text style, which for TextAlign::kCenter must be
  // SS_CENTER.
  EXPECT_EQ(GetWindowLongPtrW(title, GWL_STYLE) & SS_TYPEMASK, SS_CENTER);
  EXPECT_NE(window->Animation("Busy"), nullptr);
  PBRANGE range{};
  // With FALSE, PBM_GETRANGE fills both ends of the range.
  SendMessageW(Control("Bar"), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iHigh, 4);
  const LONG_PTR status_style = GetWindowLongPtrW(Control("Status"), GWL_STYLE);
  EXPECT_TRUE(status_style & ES_READONLY);
  EXPECT_TRUE(status_style & WS_VSCROLL);
  EXPECT_EQ(TextOf(Control("OkButton")), L"&OK");
  EXPECT_EQ(ClassOf(Control("NameEdit")), L"Edit");
  EXPECT_EQ(FontOf(Control("Link")).lfWeight, FW_NORMAL);
  // Tick is disabled in the description, so showing the form does not start it.
  EXPECT_FALSE(window->TimerActive("Tick"));
  // Only FormShow is logged on Show, because FormCreate has no bound handler.
  EXPECT_THAT(log_, ElementsAre("FormShow"));
}

TEST_F(Win32ViewTest, MirrorsEveryChangeOfTheModel) {
  view_.Show(form_);
  // The embedded line break must reach the label unchanged.
  form_.SetCaption("TitleLabel", "Ready to update! \r\nPlease click proceed button.");
  // The model holds UTF-8, and é must arrive in the window as the single UTF-16 character U+00E9.
  form_.SetCaption("Link", "caf\xC3\xA9");
  form_.SetEnabled("OkButton", false);
  form_.SetVisible("Link", false);
  form_.SetFont("Link", {.bold = true, .underline = true});
  form_.SetProgressMax("Bar", 1000);
  form_.SetProgressPosition("Bar", 250);
  form_.SetText("NameEdit", "Jo");
  form_.SetFormCaption("Updater");
  view_.ProcessPendingEvents();  // progress and status lines come with a pump
  EXPECT_EQ(TextOf(Control("TitleLabel")), L"Ready to update! \r\nPlease click proceed button.");
  EXPECT_EQ(TextOf(Control("Link")), L"caf\u00e9");
  EXPECT_FALSE(IsWindowEnabled(Control("OkButton")));
  EXPECT_FALSE(IsWindowVisible(Control("Link")));
  EXPECT_EQ(FontOf(Control("Link")).lfWeight, FW_BOLD);
  EXPECT_TRUE(FontOf(Control("Link")).lfUnderline);
  // With FALSE, PBM_GETRANGE returns the upper limit.
  EXPECT_EQ(SendMessageW(Control("Bar"), PBM_GETRANGE, FALSE, 0), 1000);
  EXPECT_EQ(SendMessageW(Control("Bar"), PBM_GETPOS, 0, 0), 250);
  EXPECT_EQ(TextOf(Control("NameEdit")), L"Jo");
  EXPECT_EQ(TextOf(FormWindow()), L"Updater");
}

TEST_F(Win32ViewTest, TypingInAnEditReachesTheModel) {
  view_.Show(form_);
  // No pump runs in between, so the text typed into the window must already be in the model,
  // converted to UTF-8.
  SetWindowTextW(Control("NameEdit"), L"J\u00f6");
  EXPECT_EQ(form_.Text("NameEdit"), "J\xC3\xB6");
}

TEST_F(Win32ViewTest, LayoutFollowsHeightChangesOfStripsAndForm) {
  view_.Show(form_);
  // With TopPanel at height 0 and the client 300 high, BarPanel moves up to top 0 and BottomPanel
  // sits at 300 - 40 = 260. MiddlePanel fills the space from 30 to 260, a height of 230, and
  // Status fills MiddlePanel from that panel's own origin.
  form_.SetHeight("TopPanel", 0);
  form_.SetFormHeight(300);
  RECT client;
  GetClientRect(FormWindow(), &client);
  EXPECT_EQ(client.bottom, 300);
  EXPECT_EQ(BoundsOf(Control("BarPanel")), (Rect{0, 0, 300, 30}));
  EXPECT_EQ(BoundsOf(Control("MiddlePanel")), (Rect{0, 30, 300, 230}));
  EXPECT_EQ(BoundsOf(Control("Status")), (Rect{0, 0, 300, 230}));
  EXPECT_EQ(BoundsOf(Control("BottomPanel")), (Rect{0, 260, 300, 40}));
}

CHARFORMAT2W FormatAt(HWND display, int position) {
  // Selecting exactly one character makes EM_GETCHARFORMAT with SCF_SELECTION report that
  // character's format.
  CHARRANGE range{position, position + 1};
  SendMessageW(display, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  CHARFORMAT2W format{};
  format.cbSize = sizeof(format);
  SendMessageW(display, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  return format;
}

int CaretOf(HWND display) {
  CHARRANGE range{};
  SendMessageW(display, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  // A non-empty selection is reported as -1, which can never match a caret position.
  return range.cpMin == range.cpMax ? range.cpMin : -1;
}

int TextLengthOf(HWND display) {
  // GTL_NUMCHARS with GTL_PRECISE under the UTF-16 code page counts characters exactly.
  GETTEXTLENGTHEX query{GTL_NUMCHARS | GTL_PRECISE, 1200};
  return static_cast<int>(SendMessageW(display, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&query), 0));
}

TEST_F(Win32ViewTest, StatusLinesShowTheirColourAndBoldAndTheCaretFollows) {
  view_.Show(form_);
  form_.AppendLine("Status", "Connecting");
  form_.SetCurrentColor("Status", Color::kRed);
  form_.SetCurrentBold("Status", true);
  // The braces and backslash must appear literally in the control text, as the text-range check
  // below confirms.
  form_.AppendLine("Status", "=== Error {1} \\ caf\xC3\xA9 ===");
  view_.ProcessPendingEvents();
  HWND display = Control("Status");
  EXPECT_EQ(TextLengthOf(display), form_.TextLength("Status"));
  EXPECT_EQ(CaretOf(display), form_.TextLength("Status"));
  CHARFORMAT2W first = FormatAt(display, 0);
  // The second line starts at 11: "Connecting" is 10 characters, plus one break.
  CHARFORMAT2W second = FormatAt(display, 11);
  // The first line was appended before any current colour was set, so it has the navy base colour
  // from the description.
  EXPECT_EQ(first.crTextColor, RGB(0, 0, 128));
  EXPECT_FALSE(first.dwEffects & CFE_BOLD);
  EXPECT_EQ(second.crTextColor, RGB(255, 0, 0));
  EXPECT_TRUE(second.dwEffects & CFE_BOLD);
  wchar_t text[64] = {};
  // The range 11 to 35 spans 24 characters, exactly the second line without its break.
  TEXTRANGEW range{{11, 35}, text};
  SendMessageW(display, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(std::wstring(text), L"=== Error {1} \\ caf\u00e9 ===");

  // TextLength is 10 + 1 + 24 + 1 = 36 here, so the caret goes to 35, the end of the second line's
  // text.
  form_.SetCaretPosition("Status", form_.TextLength("Status") - 1);
  view_.ProcessPendingEvents();
  EXPECT_EQ(CaretOf(display), 35);
  form_.SetCaretPosition("Status", 3);
  // Repaint applies the pending caret move without a pump.
  view_.Repaint(form_, "Status");
  EXPECT_EQ(CaretOf(display), 3);
}

// A repaint draws what changed at once, without waiting for a pump, and
// leaves the rest of the window as it is.
TEST_F(Win32ViewTest, RepaintDrawsTheChangesNow) {
  view_.Show(form_);
  // Pumping once lets the paints caused by showing finish, so the counters start from a window
  // that has settled.
  view_.ProcessPendingEvents();
  MessageCounter bar_paints(Control("Bar"), {WM_PAINT});
  MessageCounter label_paints(Control("TitleLabel"), {WM_PAINT});
  MessageCounter other_paints(Control("Link"), {WM_PAINT});
  form_.SetProgressPosition("Bar", 3);
  // Changing the model does not reach the control until a repaint or a pump.
  EXPECT_EQ(bar_paints.count, 0);
  view_.Repaint(form_);
  EXPECT_EQ(bar_paints.count, 1);
  EXPECT_EQ(SendMessageW(Control("Bar"), PBM_GETPOS, 0, 0), 3);
  EXPECT_EQ(other_paints.count, 0);
  form_.SetCaption("TitleLabel", "Done");
  // Counting from the value before Repaint isolates the single paint that Repaint itself causes.
  const int label_before = label_paints.count;
  view_.Repaint(form_, "TitleLabel");
  EXPECT_EQ(label_paints.count, label_before + 1);
  EXPECT_EQ(other_paints.count, 0);
}

// Progress and lines that come between two pumps reach the controls once:
// the bar moves once and the lines arrive as one edit, laid out once. A
// repaint shows them at once.
TEST_F(Win32ViewTest, ProgressAndStatusLinesBetweenPumpsAreAppliedOnce) {
  view_.Show(form_);
  HWND display = Control("Status");
  HWND bar = Control("Bar");
  // All four ways of putting text into the display are counted, so writing each line separately
  // would show up as more than one edit.
  MessageCounter edits(display, {EM_STREAMIN, EM_REPLACESEL, EM_SETTEXTEX, WM_SETTEXT});
  MessageCounter moves(bar, {PBM_SETPOS, PBM_DELTAPOS, PBM_STEPIT});
  form_.SetProgressMax("Bar", 1000);
  for (int n = 0; n < 50; ++n) {
    form_.AppendLine("Status", "line " + std::to_string(n));
    form_.ScrollToCaret("Status");
    // After 50 steps the position ends at 20 × 50 = 1000, the maximum.
    form_.SetProgressPosition("Bar", 20 * (n + 1));
  }
  EXPECT_EQ(edits.count, 0);
  view_.ProcessPendingEvents();
  EXPECT_EQ(edits.count, 1);
  EXPECT_EQ(SendMessageW(display, EM_GETLINECOUNT, 0, 0), 51);  // and the empty one after the last mark
  EXPECT_EQ(CaretOf(display), form_.TextLength("Status"));
  // A first visible line beyond 0 shows that the queued ScrollToCaret took effect.
  EXPECT_GT(SendMessageW(display, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // Fifty position changes must reach the bar as a single move.
  EXPECT_EQ(moves.count, 1);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 1000);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 1000);

  form_.AppendLine("Status", "last");
  form_.SetProgressPosition("Bar", 10);
  view_.Repaint(form_);
  // Repaint writes the pending line as one more edit without a pump.
  EXPECT_EQ(edits.count, 2);
  EXPECT_EQ(TextLengthOf(display), form_.TextLength("Status"));
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 10);
}

TEST_F(Win32ViewTest, EscPressesTheEnabledCancelButtonAndEnterPressesNothing) {
  view_.Show(form_);
  SetFocus(Control("OkButton"));
  // Enter on the focused OK button must press nothing, while Esc must press the enabled
  // cancel-kind StopButton.
  PostMessageW(Control("OkButton"), WM_KEYDOWN, VK_RETURN, 0);
  PostMessageW(Control("OkButton"), WM_KEYDOWN, VK_ESCAPE, 0);
  view_.ProcessPendingEvents();
  // Once StopButton is disabled, Esc does nothing, so StopButtonClick is logged only once.
  form_.SetEnabled("StopButton", false);
  PostMessageW(FormWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
  view_.ProcessPendingEvents();
  EXPECT_THAT(log_, ElementsAre("FormShow", "StopButtonClick"));
  // The bound handler only logs, and the cancel press alone leaves the form shown.
  EXPECT_TRUE(form_.Showing());
}

TEST_F(Win32ViewTest, AButtonPressReachesItsHandler) {
  view_.Show(form_);
  // BM_CLICK is sent, so OkButtonClick runs at once, while the StopButton command is posted and
  // runs in the pump; this fixes the order in the log.
  SendMessageW(Control("OkButton"), BM_CLICK, 0, 0);
  PostMessageW(FormWindow(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Control("StopButton")), BN_CLICKED),
               reinterpret_cast<LPARAM>(Control("StopButton")));
  view_.ProcessPendingEvents();
  EXPECT_THAT(log_, ElementsAre("FormShow", "OkButtonClick", "StopButtonClick"));
  // The kOk button kind sets the model's modal result even though the form is not modal.
  EXPECT_EQ(form_.GetModalResult(), ModalResult::kOk);
}

TEST_F(Win32ViewTest, ALinkLabelReportsHoverAndClicks) {
  view_.Show(form_);
  HWND link = Control("Link");
  // Two moves inside the label must report LinkEnter only once.
  SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(3, 2));
  // WM_SETCURSOR over the client area makes the link show the hand cursor.
  SendMessageW(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  SendMessageW(link, WM_MOUSELEAVE, 0, 0);
  EXPECT_THAT(log_, ElementsAre("FormShow", "LinkEnter", "LinkClick", "LinkLeave"));
}

TEST_F(Win32ViewTest, TheBusyAnimationRunsOnlyWhileItCanBeSeen) {
  view_.Show(form_);
  const BusyIndicator* busy = view_.Window(form_)->Animation("Busy");
  ASSERT_NE(busy, nullptr);
  EXPECT_TRUE(busy->Running());
  const int first = busy->Frame();
  WaitUntil([&] { return busy->Frame() != first; });
  // Hiding the strip that holds the indicator stops it, showing the strip again restarts it, and
  // closing the form stops it.
  form_.SetVisible("TopPanel", false);
  EXPECT_FALSE(busy->Running());
  form_.SetVisible("TopPanel", true);
  EXPECT_TRUE(busy->Running());
  view_.Close(form_);
  EXPECT_FALSE(busy->Running());
}

TEST_F(Win32ViewTest, AFormWithoutCloseBoxCannotBeClosedByTheUser) {
  view_.Show(form_);
  // Both a plain close request and the system close command must be ignored.
  SendMessageW(FormWindow(), WM_CLOSE, 0, 0);
  SendMessageW(FormWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
  view_.ProcessPendingEvents();
  EXPECT_TRUE(form_.Showing());
  EXPECT_TRUE(IsWindowVisible(FormWindow()));
  // Without WS_SYSMENU the frame has no close box.
  EXPECT_FALSE(GetWindowLongPtrW(FormWindow(), GWL_STYLE) & WS_SYSMENU);
}

TEST_F(Win32ViewTest, ATimerThatDisablesItselfFiresItsHandlerOnce) {
  int ticks = 0;
  form_.Bind("TickTimer", [&] {
    // The handler disables its own timer, so any tick already queued must not run it a second
    // time.
    form_.SetTimerEnabled("Tick", false);
    ++ticks;
  });
  view_.Show(form_);
  form_.SetTimerEnabled("Tick", true);
  EXPECT_TRUE(view_.Window(form_)->TimerActive("Tick"));
  WaitUntil([&] { return ticks > 0; });
  MessageSink sink;
  MessageSink::count = 0;
  // The post arrives after 200 ms, long enough for ten more 20 ms ticks to fire if the timer were
  // still running.
  std::thread later([&sink] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PostMessageW(sink.Handle(), WM_USER, 0, 0);
  });
  WaitUntil([&] { return MessageSink::count == 1; });
  later.join();
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(view_.Window(form_)->TimerActive("Tick"));
}

TEST_F(Win32ViewTest, AnEnabledTimerKeepsTicking) {
  int ticks = 0;
  form_.Bind("TickTimer", [&] {
    // Reaching 3 ticks proves the timer repeats while it is enabled; the handler then switches it
    // off.
    if (++ticks == 3) form_.SetTimerEnabled("Tick", false);
  });
  view_.Show(form_);
  form_.SetTimerEnabled("Tick", true);
  WaitUntil([&] { return ticks == 3; });
  EXPECT_FALSE(form_.TimerEnabled("Tick"));
}

TEST_F(Win32ViewTest, AModalFormReturnsOkWithTheTypedTextsAndTheCloseBoxCancels) {
  view_.Show(form_);
  FormDescription description = testing::SampleForm();
  description.name = "PromptForm";
  description.caption = "Prompt";
  // The prompt is a smaller copy of the sample form, with a dialog border and a close box, centred
  // on its owner.
  description.border = BorderStyle::kDialogCloseBox;
  description.position = FormPosition::kOwnerCenter;
  description.client_width = 100;
  description.client_height = 80;
  FormModel prompt(std::move(description));
  BindAll(prompt);
  Rect prompt_frame;
  bool owner_enabled = true;
  // This runs inside ShowModal's loop. It records the frame and whether the owner is enabled,
  // types into the edit and presses OK, which ends the loop with kOk.
  WhenWindowAppears(L"QelFormWindow", L"Prompt", [&](HWND modal) {
    prompt_frame = WindowBoundsOf(modal);
    owner_enabled = IsWindowEnabled(FormWindow());
    SetWindowTextW(view_.Window(prompt)->Control("NameEdit"), L"Jo");
    SendMessageW(view_.Window(prompt)->Control("OkButton"), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(view_.ShowModal(prompt, &form_), ModalResult::kOk);
  EXPECT_EQ(prompt.Text("NameEdit"), "Jo");
  EXPECT_FALSE(prompt.Showing());
  EXPECT_FALSE(IsWindowVisible(view_.Window(prompt)->Handle()));
  // The owner was disabled while the prompt was modal and is enabled again afterwards.
  EXPECT_FALSE(owner_enabled);
  EXPECT_TRUE(IsWindowEnabled(FormWindow()));
  const Rect owner_frame = WindowBoundsOf(FormWindow());
  // The centres must match to within 1 pixel, which allows for integer halving.
  EXPECT_LE(std::abs((prompt_frame.left + prompt_frame.width / 2) - (owner_frame.left + owner_frame.width / 2)), 1);
  EXPECT_LE(std::abs((prompt_frame.top + prompt_frame.height / 2) - (owner_frame.top + owner_frame.height / 2)), 1);
  // FormShow is logged twice, for the main form and then the prompt, followed by the prompt's OK
  // click.
  EXPECT_THAT(log_, ElementsAre("FormShow", "FormShow", "OkButtonClick"));
  EXPECT_TRUE(GetWindowLongPtrW(view_.Window(prompt)->Handle(), GWL_STYLE) & WS_SYSMENU);

  // Posting WM_CLOSE, as the close box does, ends the modal run with kCancel.
  WhenWindowAppears(L"QelFormWindow", L"Prompt", [](HWND modal) { PostMessageW(modal, WM_CLOSE, 0, 0); });
  EXPECT_EQ(view_.ShowModal(prompt, &form_), ModalResult::kCancel);
  EXPECT_FALSE(prompt.Showing());
}

TEST_F(Win32ViewTest, PumpingHandlesWhatIsPendingAndReturnsAtOnce) {
  MessageSink sink;
  MessageSink::count = 0;
  bool late_fired = false;
  // A TIMERPROC cannot capture, so the flag reaches the lambda through this static pointer.
  static bool* fired = nullptr;
  fired = &late_fired;
  // The 10-second timer shows that ProcessPendingEvents handles what is queued and does not wait
  // for later messages.
  const UINT_PTR late = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) { *fired = true; });
  PostMessageW(sink.Handle(), WM_USER, 0, 0);
  PostMessageW(sink.Handle(), WM_USER, 0, 0);
  view_.ProcessPendingEvents();
  KillTimer(nullptr, late);
  EXPECT_EQ(MessageSink::count, 2);
  EXPECT_FALSE(late_fired);
}

TEST_F(Win32ViewTest, TheSleepingWaitWakesForAMessagePostedFromAnotherThread) {
  MessageSink sink;
  MessageSink::count = 0;
  std::thread poster([&sink] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PostMessageW(sink.Handle(), WM_USER, 0, 0);
  });
  // The message posted from the other thread must wake WaitAndHandleEvent, or WaitUntil fails.
  WaitUntil([&] { return MessageSink::count == 1; });
  poster.join();
}

TEST_F(Win32ViewTest, AnExceptionRaisedAgainByTheHookLeavesThePumpThatDeliveredTheEvent) {
  view_.Show(form_);
  form_.Bind("StopButtonClick", [] { throw Exception("handler failed"); });
  int hooked = 0;
  bool raise_again = false;
  // The hook sees the handler's exception; the bare throw rethrows it out of the pump once
  // raise_again is set.
  view_.SetExceptionHook([&](const std::exception&) {
    ++hooked;
    if (raise_again) throw;
  });
  HWND stop = Control("StopButton");
  // The click is posted, so both the click and the throw happen inside ProcessPendingEvents.
  PostMessageW(stop, BM_CLICK, 0, 0);
  // While the hook swallows the exception, the pump returns normally.
  EXPECT_NO_THROW(view_.ProcessPendingEvents());
  raise_again = true;
  PostMessageW(stop, BM_CLICK, 0, 0);
  EXPECT_THAT([&] { view_.ProcessPendingEvents(); }, ThrowsMessage<Exception>("handler failed"));
  EXPECT_EQ(hooked, 2);
  // The next pump is clean again.
  EXPECT_NO_THROW(view_.ProcessPendingEvents());
}

TEST_F(Win32ViewTest, TheMessageLoopRunsUntilTheMainFormClosesAndPassesOnRaisedExceptions) {
  // Closing the main form from a handler ends RunMessageLoop.
  form_.Bind("StopButtonClick", [&] { view_.Close(form_); });
  view_.Show(form_);
  PostMessageW(Control("StopButton"), BM_CLICK, 0, 0);
  view_.RunMessageLoop(form_);
  EXPECT_FALSE(form_.Showing());
  EXPECT_FALSE(IsWindowVisible(FormWindow()));

  form_.Bind("OkButtonClick", [] { throw Exception("loop failed"); });
  view_.Show(form_);
  PostMessageW(Control("OkButton"), BM_CLICK, 0, 0);
  // An exception from a handler leaves RunMessageLoop, and the form stays shown.
  EXPECT_THROW(view_.RunMessageLoop(form_), Exception);
  EXPECT_TRUE(form_.Showing());
}

TEST_F(Win32ViewTest, MessageBoxesAndConfirmationsAreRealModalBoxesWithTheTitle) {
  view_.Show(form_);
  // The UTF-8 title must become the UTF-16 caption of every box.
  view_.SetTitle("Vantrell\xC2\xAE Express Updater");
  const std::wstring title = L"Vantrell\u00ae Express Updater";
  std::vector<std::wstring> seen;
  bool form_enabled = true;
  // Message boxes use the dialog class #32770.
  WhenWindowAppears(L"#32770", title, [&](HWND box) {
    seen = ChildTexts(box);
    form_enabled = IsWindowEnabled(FormWindow());
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  view_.ShowMessage("Update error: x\nline two");
  // A bare \n in the message shows up as \r\n in the box text.
  EXPECT_THAT(seen, Contains(L"Update error: x\r\nline two"));
  // The form was disabled while the box was up and is enabled again once it closes.
  EXPECT_FALSE(form_enabled);
  EXPECT_TRUE(IsWindowEnabled(FormWindow()));

  WhenWindowAppears(L"#32770", title, [](HWND box) {
    // Answering IDNO makes Confirm return false, and IDYES makes it return true.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
  });
  EXPECT_FALSE(view_.Confirm("Run it?"));
  WhenWindowAppears(L"#32770", title, [](HWND box) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
  });
  EXPECT_TRUE(view_.Confirm("Run it?"));
}

TEST_F(Win32ViewTest, AWindowGoesWithItsModelEvenFromItsOwnHandler) {
  auto other = std::make_unique<FormModel>(testing::SampleForm());
  BindAll(*other);
  // The handler destroys its own model while the click on its window is still being handled.
  other->Bind("StopButtonClick", [&] { other.reset(); });
  view_.Show(*other);
  ASSERT_NE(view_.Window(*other), nullptr);
  HWND handle = view_.Window(*other)->Handle();
  const FormModel* gone = other.get();
  SendMessageW(view_.Window(*other)->Control("StopButton"), BM_CLICK, 0, 0);
  EXPECT_EQ(other, nullptr);
  // The view drops the window together with the model.
  EXPECT_EQ(view_.Window(*gone), nullptr);
  EXPECT_FALSE(IsWindowVisible(handle));
  view_.ProcessPendingEvents();
  // The window is hidden at once but destroyed only after the next pump, not inside its own
  // message.
  EXPECT_FALSE(IsWindow(handle));
}

}  // namespace
}  // namespace qel::platform
