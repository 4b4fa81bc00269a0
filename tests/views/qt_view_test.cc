/*
 * Checks QtView, which builds a QtFormWindow of real Qt widgets for each FormModel it shows. It
 * copies each model change into those widgets and turns user input on them back into the model's
 * events. A global test environment makes the one QtApplication the program needs, on the
 * offscreen platform unless one is chosen. Input is simulated by sending Qt events straight to
 * widgets or by queuing clicks. Modal boxes block until answered, so a polling timer set up before
 * they open answers them. Progress and status-line changes reach the widgets, batched, at the next
 * pump or repaint.
 */
#include "platform/qt/qt_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/error.h"
#include "platform/qt/busy_indicator.h"
#include "platform/qt/qt_application.h"
#include "tests/views/sample_form.h"

namespace qel::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

// One QApplication for the whole test program, made the way the program makes it.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Qt reads QT_QPA_PLATFORM when the application is constructed, so it is set first; a value
    // already set from outside is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    application_ = std::make_unique<QtApplication>(argc_, argv_);
  }
  // The application is destroyed after all tests, once every test's widgets are gone.
  void TearDown() override { application_.reset(); }

 private:
  // QApplication keeps references to argc and argv, so they are members living as long as the
  // application. name_ is a writable array because argv holds char*, and "views_tests" with its
  // terminator fills all 12 bytes.
  int argc_ = 1;
  char name_[12] = "views_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QtApplication> application_;
};

// Registered during static initialisation, before any test runs; googletest owns and deletes the
// environment.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs `action` on the modal window once it is up: modal boxes wait for a
// user, so a test answers them from a timer.
void WhenModalAppears(std::function<void(QWidget*)> action) {
  // Parented to qApp, the timer polls every 10 ms. Once a modal widget is active it stops first,
  // so the action runs once, and is deleted later rather than now, because this code runs inside
  // its own timeout.
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      action(modal);
    }
  });
  timer->start(10);
}

// Counts the user events posted to it.
class EventCounter : public QObject {
 public:
  bool event(QEvent* event) override {
    // Only QEvent::User is counted and accepted; every other event goes to QObject.
    if (event->type() != QEvent::User) return QObject::event(event);
    ++count;
    return true;
  }
  int count = 0;
};

void Type(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    // One key press per character, with key code 0 and the character as its text, sent
    // synchronously; QLineEdit inserts such text.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(widget, &press);
  }
}

// Rect is left, top, width and height, the order QRect's constructor takes.
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.width, r.height); }

// Same logging fixture as for the headless view, and view_ again outlives form_.
class QtViewTest : public ::testing::Test {
 protected:
  QtViewTest() { BindAll(form_); }

  void BindAll(FormModel& form) {
    for (const char* handler : {"FormShow", "StopButtonClick", "OkButtonClick", "LinkClick", "LinkEnter",
                                "LinkLeave", "TickTimer"}) {
      form.Bind(handler, [this, handler] { log_.push_back(handler); });
    }
  }

  template <typename T>
  T* Widget(const std::string& name) {
    QtFormWindow* window = view_.Window(form_);
    // Null when the form has no window or the named widget is not a T, which is why tests check
    // with ASSERT_NE before use.
    return window == nullptr ? nullptr : qobject_cast<T*>(window->Widget(name));
  }

  // Handles events until `done` holds; a bounded number of sleeping waits.
  void WaitUntil(const std::function<bool()>& done) {
    // At most 500 waits, each sleeping until an event arrives; the assertion fails the test
    // instead of letting it hang when done never holds.
    for (int i = 0; i < 500 && !done(); ++i) view_.WaitAndHandleEvent();
    ASSERT_TRUE(done());
  }

  QtView view_;
  FormModel form_{testing::SampleForm()};
  std::vector<std::string> log_;
};

TEST_F(QtViewTest, BuildsAWidgetForEveryElementAtItsLaidOutPlace) {
  view_.Show(form_);
  QtFormWindow* window = view_.Window(form_);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  // The window has the description's 300x200 client size, and its title keeps the description's %s
  // unformatted.
  EXPECT_EQ(window->size(), QSize(300, 200));
  EXPECT_EQ(window->windowTitle(), "Sample %s");
  for (const std::string& name : form_.ComponentNames()) {
    ElementKind kind = form_.Kind(name);
    // Timers and event hooks get no widget. Every other element gets one at the model's bounds,
    // relative to its parent, which for TitleLabel is the TopPanel widget.
    if (kind == ElementKind::kTimer || kind == ElementKind::kEventHook) {
      EXPECT_EQ(window->Widget(name), nullptr) << name;
      continue;
    }
    ASSERT_NE(window->Widget(name), nullptr) << name;
    EXPECT_EQ(window->Widget(name)->geometry(), ToQRect(form_.Bounds(name))) << name;
  }
  auto* title = Widget<QLabel>("TitleLabel");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Checking %s");
  EXPECT_TRUE(title->wordWrap());
  EXPECT_TRUE(title->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(title->parentWidget(), window->Widget("TopPanel"));
  EXPECT_NE(dynamic_cast<BusyIndicator*>(window->Widget("Busy")), nullptr);
  ASSERT_NE(Widget<QProgressBar>("Bar"), nullptr);
  EXPECT_EQ(Widget<QProgressBar>("Bar")->maximum(), 4);
  ASSERT_NE(Widget<QTextEdit>("Status"), nullptr);
  EXPECT_TRUE(Widget<QTextEdit>("Status")->isReadOnly());
  EXPECT_EQ(Widget<QTextEdit>("Status")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  ASSERT_NE(Widget<QPushButton>("OkButton"), nullptr);
  EXPECT_EQ(Widget<QPushButton>("OkButton")->text(), "&OK");
  EXPECT_NE(Widget<QLineEdit>("NameEdit"), nullptr);
  // Link is drawn in the window's highlight colour.
  EXPECT_EQ(Widget<QLabel>("Link")->palette().color(QPalette::WindowText),
            window->palette().color(QPalette::Highlight));
  // The QTimer exists but is stopped, because the model's timer starts disabled.
  ASSERT_NE(window->Timer("Tick"), nullptr);
  EXPECT_FALSE(window->Timer("Tick")->isActive());
  EXPECT_THAT(log_, ElementsAre("FormShow"));
}

TEST_F(QtViewTest, MirrorsEveryChangeOfTheModel) {
  view_.Show(form_);
  form_.SetCaption("TitleLabel", "Ready to update! \r\nPlease click proceed button.");
  form_.SetEnabled("OkButton", false);
  form_.SetVisible("Link", false);
  form_.SetFont("Link", {.bold = true, .underline = true});
  form_.SetProgressMax("Bar", 1000);
  form_.SetProgressPosition("Bar", 250);
  form_.SetText("NameEdit", "Jo");
  form_.SetFormCaption("Updater");
  view_.ProcessPendingEvents();  // progress and status lines come with a pump
  // The CR LF in the caption reaches the label as a single \n.
  EXPECT_EQ(Widget<QLabel>("TitleLabel")->text(), "Ready to update! \nPlease click proceed button.");
  EXPECT_FALSE(Widget<QPushButton>("OkButton")->isEnabled());
  EXPECT_TRUE(Widget<QLabel>("Link")->isHidden());
  EXPECT_TRUE(Widget<QLabel>("Link")->font().underline());
  EXPECT_TRUE(Widget<QLabel>("Link")->font().bold());
  EXPECT_EQ(Widget<QProgressBar>("Bar")->maximum(), 1000);
  EXPECT_EQ(Widget<QProgressBar>("Bar")->value(), 250);
  EXPECT_EQ(Widget<QLineEdit>("NameEdit")->text(), "Jo");
  EXPECT_EQ(view_.Window(form_)->windowTitle(), "Updater");
}

// The darkest colour drawn inside a widget, away from its frame: for a
// button, the colour of its caption's text.
QColor DarkestInside(QWidget* widget) {
  // Grabs the widget as drawn and keeps the pixel with the lowest grey value, skipping a 4-pixel
  // margin where the frame lies; starting from white, a widget with nothing darker gives white.
  const QImage image = widget->grab().toImage();
  QColor darkest = Qt::white;
  for (int y = 4; y < image.height() - 4; ++y) {
    for (int x = 4; x < image.width() - 4; ++x) {
      if (qGray(image.pixel(x, y)) < qGray(darkest.rgb())) darkest = image.pixelColor(x, y);
    }
  }
  return darkest;
}

// A button that cannot be pressed shows it: its caption is drawn greyed,
// in the style's colour for disabled text, not in the enabled one's.
TEST_F(QtViewTest, ADisabledButtonDrawsItsCaptionGreyed) {
  // Both buttons get the same caption so only their enabled state differs. Each darkest pixel must
  // match the palette's active or disabled ButtonText, and the disabled one must be at least 64
  // grey levels lighter.
  form_.SetCaption("StopButton", "Proceed");
  form_.SetCaption("OkButton", "Proceed");
  form_.SetEnabled("OkButton", false);
  view_.Show(form_);
  const QColor enabled = DarkestInside(Widget<QPushButton>("StopButton"));
  const QColor disabled = DarkestInside(Widget<QPushButton>("OkButton"));
  const QPalette palette = QApplication::palette(Widget<QPushButton>("OkButton"));
  EXPECT_EQ(enabled.name().toStdString(), palette.color(QPalette::Active, QPalette::ButtonText).name().toStdString());
  EXPECT_EQ(disabled.name().toStdString(),
            palette.color(QPalette::Disabled, QPalette::ButtonText).name().toStdString());
  EXPECT_GT(qGray(disabled.rgb()), qGray(enabled.rgb()) + 64);
}

TEST_F(QtViewTest, LayoutFollowsHeightChangesOfStripsAndForm) {
  view_.Show(form_);
  // As in the model's layout test, TopPanel at 0 and a 300-high form put BarPanel at 0 and give
  // MiddlePanel 300-30-40 = 230 from y 30. Status fills it, and BottomPanel starts at 260.
  form_.SetHeight("TopPanel", 0);
  form_.SetFormHeight(300);
  EXPECT_EQ(view_.Window(form_)->size(), QSize(300, 300));
  EXPECT_EQ(Widget<QWidget>("BarPanel")->geometry(), QRect(0, 0, 300, 30));
  EXPECT_EQ(Widget<QWidget>("MiddlePanel")->geometry(), QRect(0, 30, 300, 230));
  EXPECT_EQ(Widget<QWidget>("Status")->geometry(), QRect(0, 0, 300, 230));
  EXPECT_EQ(Widget<QWidget>("BottomPanel")->geometry(), QRect(0, 260, 300, 40));
}

TEST_F(QtViewTest, StatusLinesShowTheirColourAndBoldAndTheCaretFollows) {
  view_.Show(form_);
  form_.AppendLine("Status", "Connecting");
  form_.SetCurrentColor("Status", Color::kRed);
  form_.SetCurrentBold("Status", true);
  form_.AppendLine("Status", "=== Error ===");
  view_.ProcessPendingEvents();
  QTextEdit* display = Widget<QTextEdit>("Status");
  ASSERT_NE(display, nullptr);
  QTextDocument* document = display->document();
  ASSERT_EQ(document->blockCount(), 2);
  QTextCharFormat first = document->findBlockByNumber(0).begin().fragment().charFormat();
  QTextCharFormat second = document->findBlockByNumber(1).begin().fragment().charFormat();
  // The model's navy and red are drawn as (0,0,128) and (255,0,0), each line in the style current
  // when it was appended. The cursor ends before the document's final paragraph separator, hence
  // characterCount() - 1.
  EXPECT_EQ(first.foreground().color(), QColor(0, 0, 128));
  EXPECT_NE(first.fontWeight(), QFont::Bold);
  EXPECT_EQ(second.foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(second.fontWeight(), QFont::Bold);
  EXPECT_TRUE(display->toHtml().contains("#ff0000"));
  EXPECT_EQ(display->textCursor().position(), document->characterCount() - 1);

  // TextLength counts a break after each line: "Connecting" gives 10+1 and "=== Error ===" gives
  // 13+1, 25 in all. So 24 is the end of block 1, which in Qt positions runs from 11 to 24.
  form_.SetCaretPosition("Status", form_.TextLength("Status") - 1);
  view_.ProcessPendingEvents();
  EXPECT_TRUE(display->textCursor().atBlockEnd());
  EXPECT_EQ(display->textCursor().block().blockNumber(), 1);
  form_.SetCaretPosition("Status", 3);
  // Repaint applies the pending caret without a pump.
  view_.Repaint(form_, "Status");
  EXPECT_EQ(display->textCursor().position(), 3);
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
 public:
  // Counts the paint and passes the event on, so the widget still paints.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return QObject::eventFilter(watched, event);
  }
  int count = 0;
};

// A repaint draws what changed at once, without waiting for a pump, and
// leaves the rest of the window as it is.
TEST_F(QtViewTest, RepaintDrawsTheChangesNow) {
  view_.Show(form_);
  // Pumping first lets the paints from showing happen before the filters go in, so the counts
  // cover only later changes.
  view_.ProcessPendingEvents();
  PaintCounter label_paints;
  PaintCounter other_paints;
  Widget<QLabel>("TitleLabel")->installEventFilter(&label_paints);
  Widget<QLabel>("Link")->installEventFilter(&other_paints);
  form_.SetCaption("TitleLabel", "Downloading");
  // Changing a caption alone paints nothing. Repaint(form) then paints the changed label once,
  // synchronously, and leaves the unchanged Link alone.
  EXPECT_EQ(label_paints.count, 0);
  view_.Repaint(form_);
  EXPECT_EQ(label_paints.count, 1);
  EXPECT_EQ(other_paints.count, 0);
  form_.SetCaption("TitleLabel", "Done");
  view_.Repaint(form_, "TitleLabel");
  EXPECT_EQ(label_paints.count, 2);
}

// Progress and lines that come between two pumps reach the widgets once:
// the bar moves once and the lines arrive as one edit, laid out once. A
// repaint shows them at once.
TEST_F(QtViewTest, ProgressAndStatusLinesBetweenPumpsAreAppliedOnce) {
  view_.Show(form_);
  QTextEdit* display = Widget<QTextEdit>("Status");
  auto* bar = Widget<QProgressBar>("Bar");
  ASSERT_NE(display, nullptr);
  ASSERT_NE(bar, nullptr);
  int edits = 0;
  int moves = 0;
  // Counts document edits and bar moves, to show that 50 rounds of changes reach the widgets once.
  QObject::connect(display->document(), &QTextDocument::contentsChange, [&edits](int, int, int) { ++edits; });
  QObject::connect(bar, &QProgressBar::valueChanged, [&moves](int) { ++moves; });
  form_.SetProgressMax("Bar", 1000);
  for (int n = 0; n < 50; ++n) {
    form_.AppendLine("Status", "line " + std::to_string(n));
    form_.ScrollToCaret("Status");
    // Positions run 20, 40, ..., 1000, and only the last reaches the bar after the pump.
    form_.SetProgressPosition("Bar", 20 * (n + 1));
  }
  view_.ProcessPendingEvents();
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(display->document()->blockCount(), 50);
  EXPECT_EQ(display->textCursor().position(), display->document()->characterCount() - 1);
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(bar->maximum(), 1000);
  EXPECT_EQ(bar->value(), 1000);

  // Changes made after the pump reach the widgets through Repaint, without a pump, as a second
  // edit.
  form_.AppendLine("Status", "last");
  form_.SetProgressPosition("Bar", 10);
  view_.Repaint(form_);
  EXPECT_EQ(edits, 2);
  EXPECT_EQ(display->document()->lastBlock().text(), "last");
  EXPECT_EQ(bar->value(), 10);
}

TEST_F(QtViewTest, EscPressesTheEnabledCancelButton) {
  view_.Show(form_);
  // sendEvent delivers synchronously. Esc presses the enabled cancel button StopButton, and once
  // it is disabled Esc does nothing; neither press closes the form.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(view_.Window(form_), &escape);
  form_.SetEnabled("StopButton", false);
  QCoreApplication::sendEvent(view_.Window(form_), &escape);
  EXPECT_THAT(log_, ElementsAre("FormShow", "StopButtonClick"));
  EXPECT_TRUE(form_.Showing());
}

TEST_F(QtViewTest, ALinkLabelReportsHoverAndClicks) {
  view_.Show(form_);
  QLabel* link = Widget<QLabel>("Link");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  // (2,2) lies inside the label and (-5,-5) outside it, so a release inside logs LinkClick and a
  // release outside logs nothing, between LinkEnter and LinkLeave.
  const QPointF inside(2, 2);
  QEnterEvent enter(inside, inside, link->mapToGlobal(inside));
  QEvent leave(QEvent::Leave);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, link->mapToGlobal(inside), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  const QPointF outside(-5, -5);
  QMouseEvent release_outside(QEvent::MouseButtonRelease, outside, link->mapToGlobal(outside), Qt::LeftButton,
                              Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(link, &enter);
  QCoreApplication::sendEvent(link, &release);
  QCoreApplication::sendEvent(link, &release_outside);
  QCoreApplication::sendEvent(link, &leave);
  EXPECT_THAT(log_, ElementsAre("FormShow", "LinkEnter", "LinkClick", "LinkLeave"));
}

TEST_F(QtViewTest, TheBusyAnimationRunsWhileShown) {
  view_.Show(form_);
  auto* busy = dynamic_cast<BusyIndicator*>(view_.Window(form_)->Widget("Busy"));
  ASSERT_NE(busy, nullptr);
  // The animation advances Frame by itself while shown, and WaitUntil gives up after 500 waits.
  const int first = busy->Frame();
  WaitUntil([&] { return busy->Frame() != first; });
}

TEST_F(QtViewTest, AFormWithoutCloseBoxCannotBeClosedByTheWindowManager) {
  view_.Show(form_);
  // A close from the window manager is refused for a form without a close box: the form still
  // shows, the window stays visible, and it has no close button hint.
  view_.Window(form_)->close();
  view_.ProcessPendingEvents();
  EXPECT_TRUE(form_.Showing());
  EXPECT_TRUE(view_.Window(form_)->isVisible());
  EXPECT_FALSE(view_.Window(form_)->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(QtViewTest, ATimerThatDisablesItselfFiresItsHandlerOnce) {
  int ticks = 0;
  form_.Bind("TickTimer", [&] {
    form_.SetTimerEnabled("Tick", false);
    ++ticks;
  });
  view_.Show(form_);
  form_.SetTimerEnabled("Tick", true);
  WaitUntil([&] { return ticks > 0; });
  // The tick interval is 20 ms, so a running timer would tick again within the next 200 ms. ticks
  // staying 1 shows that disabling from the handler stopped the QTimer.
  QTimer later;
  later.setSingleShot(true);
  later.start(200);
  WaitUntil([&] { return !later.isActive(); });
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(view_.Window(form_)->Timer("Tick")->isActive());
}

TEST_F(QtViewTest, AnEnabledTimerKeepsTicking) {
  int ticks = 0;
  form_.Bind("TickTimer", [&] {
    // The handler itself stops the timer on the third tick, and the model reflects that.
    if (++ticks == 3) form_.SetTimerEnabled("Tick", false);
  });
  view_.Show(form_);
  form_.SetTimerEnabled("Tick", true);
  WaitUntil([&] { return ticks == 3; });
  EXPECT_FALSE(form_.TimerEnabled("Tick"));
}

TEST_F(QtViewTest, AModalFormReturnsOkWithTheTypedTexts) {
  view_.Show(form_);
  FormDescription description = testing::SampleForm();
  description.name = "PromptForm";
  description.border = BorderStyle::kDialogCloseBox;
  description.position = FormPosition::kOwnerCenter;
  // A smaller prompt, 100x80, centred on its owner.
  description.client_width = 100;
  description.client_height = 80;
  FormModel prompt(std::move(description));
  BindAll(prompt);
  QPoint prompt_centre;
  // The answer is set up before ShowModal because ShowModal blocks until the prompt closes; typing
  // into the line edit updates the model's text before OK is pressed.
  WhenModalAppears([&](QWidget* modal) {
    prompt_centre = modal->geometry().center();
    Type(modal->findChild<QLineEdit*>("NameEdit"), "Jo");
    modal->findChild<QPushButton*>("OkButton")->click();
  });
  EXPECT_EQ(view_.ShowModal(prompt, &form_), ModalResult::kOk);
  EXPECT_EQ(prompt.Text("NameEdit"), "Jo");
  EXPECT_FALSE(prompt.Showing());
  EXPECT_FALSE(view_.Window(prompt)->isVisible());
  // Centres may differ by rounding, hence a Manhattan distance of at most 2.
  EXPECT_LE((prompt_centre - view_.Window(form_)->geometry().center()).manhattanLength(), 2);
  EXPECT_THAT(log_, ElementsAre("FormShow", "FormShow", "OkButtonClick"));

  // The prompt has a close box, so closing its window ends the modal with kCancel.
  WhenModalAppears([](QWidget* modal) { modal->close(); });
  EXPECT_EQ(view_.ShowModal(prompt, &form_), ModalResult::kCancel);
}

TEST_F(QtViewTest, PumpingHandlesWhatIsPendingAndReturnsAtOnce) {
  // One pump handles both posted user events and returns without waiting for the 10 s timer.
  EventCounter counter;
  QTimer late;
  bool late_fired = false;
  QObject::connect(&late, &QTimer::timeout, &counter, [&] { late_fired = true; });
  late.setSingleShot(true);
  late.start(10000);
  QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
  view_.ProcessPendingEvents();
  EXPECT_EQ(counter.count, 2);
  EXPECT_FALSE(late_fired);
}

TEST_F(QtViewTest, TheSleepingWaitWakesForAnEventPostedFromElsewhere) {
  EventCounter counter;
  // An event posted from another thread after 100 ms must wake the sleeping wait; the thread is
  // joined before counter goes out of scope.
  std::thread poster([&counter] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
  });
  WaitUntil([&] { return counter.count == 1; });
  poster.join();
}

TEST_F(QtViewTest, AnExceptionRaisedAgainByTheHookLeavesThePumpThatDeliveredTheEvent) {
  view_.Show(form_);
  form_.Bind("StopButtonClick", [] { throw Exception("handler failed"); });
  int hooked = 0;
  bool raise_again = false;
  view_.SetExceptionHook([&](const std::exception&) {
    ++hooked;
    if (raise_again) throw;
  });
  QPushButton* stop = Widget<QPushButton>("StopButton");
  // The queued click is delivered by the pump, where the handler's exception meets the hook. It is
  // handled the first time, and the second time it is rethrown and leaves only the pump that
  // delivered it.
  QMetaObject::invokeMethod(stop, "click", Qt::QueuedConnection);
  EXPECT_NO_THROW(view_.ProcessPendingEvents());
  raise_again = true;
  QMetaObject::invokeMethod(stop, "click", Qt::QueuedConnection);
  EXPECT_THAT([&] { view_.ProcessPendingEvents(); }, ThrowsMessage<Exception>("handler failed"));
  EXPECT_EQ(hooked, 2);
  // The next pump is clean again.
  EXPECT_NO_THROW(view_.ProcessPendingEvents());
}

TEST_F(QtViewTest, TheMessageLoopRunsUntilTheMainFormClosesAndPassesOnRaisedExceptions) {
  form_.Bind("StopButtonClick", [&] { view_.Close(form_); });
  view_.Show(form_);
  // The queued click runs inside the loop, and Close from its handler ends the loop and hides the
  // window.
  QMetaObject::invokeMethod(Widget<QPushButton>("StopButton"), "click", Qt::QueuedConnection);
  view_.RunMessageLoop(form_);
  EXPECT_FALSE(form_.Showing());
  EXPECT_FALSE(view_.Window(form_)->isVisible());

  form_.Bind("OkButtonClick", [] { throw Exception("loop failed"); });
  view_.Show(form_);
  QMetaObject::invokeMethod(Widget<QPushButton>("OkButton"), "click", Qt::QueuedConnection);
  // A handler's exception leaves the loop, and the form stays showing.
  EXPECT_THROW(view_.RunMessageLoop(form_), Exception);
  EXPECT_TRUE(form_.Showing());
}

TEST_F(QtViewTest, MessageBoxesAndConfirmationsAreRealModalBoxes) {
  // The title given to SetTitle is used for the boxes and comes through as UTF-8.
  view_.SetTitle("Vantrell\xC2\xAE Express Updater");
  QString seen_title;
  QString seen_text;
  WhenModalAppears([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    seen_title = box->windowTitle();
    seen_text = box->text();
    // The box is answered with its default button, or OK when it has none; the CR LF in the text
    // reaches it as \n.
    box->defaultButton() ? box->defaultButton()->click() : box->button(QMessageBox::Ok)->click();
  });
  view_.ShowMessage("Update error: x\r\nline two");
  EXPECT_EQ(seen_title, QString::fromUtf8("Vantrell\xC2\xAE Express Updater"));
  EXPECT_EQ(seen_text, "Update error: x\nline two");

  // Pressing No gives false, and the default button gives true.
  WhenModalAppears([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click(); });
  EXPECT_FALSE(view_.Confirm("Run it?"));
  WhenModalAppears([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->defaultButton()->click(); });
  EXPECT_TRUE(view_.Confirm("Run it?"));
}

TEST(QtApplicationTest, RefusesToStartWithoutADisplayInsteadOfAborting) {
  // With every display variable unset, constructing QtApplication raises an Exception instead of
  // letting Qt abort. Each variable is restored only if it was set before, since a null QByteArray
  // means unset.
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  QByteArray saved[3];
  for (int i = 0; i < 3; ++i) {
    saved[i] = qgetenv(names[i]);
    qunsetenv(names[i]);
  }
  int argc = 1;
  char name[] = "views_tests";
  char* argv[] = {name, nullptr};
  EXPECT_THAT([&] { QtApplication application(argc, argv); },
              ThrowsMessage<Exception>("No display is available for the dialogs"));
  for (int i = 0; i < 3; ++i) {
    if (!saved[i].isNull()) qputenv(names[i], saved[i]);
  }
}

TEST_F(QtViewTest, AWindowGoesWithItsModel) {
  auto other = std::make_unique<FormModel>(testing::SampleForm());
  BindAll(*other);
  view_.Show(*other);
  ASSERT_NE(view_.Window(*other), nullptr);
  // Destroying the model removes its window, so a lookup afterwards gives null, and the following
  // pump must run without that window.
  const FormModel* gone = other.get();
  other.reset();
  EXPECT_EQ(view_.Window(*gone), nullptr);
  view_.ProcessPendingEvents();
}

}  // namespace
}  // namespace qel::platform
