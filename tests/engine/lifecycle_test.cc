// Start, UpdateNow, Finish and the buttons, in visual and non-visual runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

#include "engine/display_name.h"
#include "engine/entry_point.h"
#include "platform/error.h"
#include "tests/engine/engine_fixture.h"
#include "utils/text_utils.h"

namespace qel::engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One entry with a version and no local copy, so the run downloads tool.exe and opens it.
constexpr const char* kOneFile = "FILECOUNT=1\r\nFILE0NAME=tool.exe\r\nFILE0VERSION=1.0.0.0\r\n";

// Tests drive the dialog through the view's queue. Clicks and actions queued before Start are
// delivered at later pumps, in the order queued, while the run proceeds. WhenReady keeps queuing
// an action again until its condition holds.
class LifecycleTest : public EngineTest {
 protected:
  // Each reading of the clock comes 30 ms after the one before, so a running
  // update pumps its events wherever it may, as it does when time passes.
  LifecycleTest() { fakes.clock.SetAutoAdvance(std::chrono::milliseconds(30)); }

  // Runs `action` at the first pump at which `ready` holds.
  void WhenReady(std::function<bool()> ready, std::function<void()> action) {
    // Each retrying function is owned by attempts_, so the raw pointer the queued closures call
    // through stays valid for the fixture's lifetime.
    attempts_.push_back(std::make_unique<std::function<void()>>());
    std::function<void()>* attempt = attempts_.back().get();
    *attempt = [this, ready, action, attempt, tries = 0]() mutable {
      // When the condition holds, the action runs in this pump; otherwise the attempt queues
      // itself again for the next pump.
      if (ready()) return action();
      // After 10000 unready pumps it raises "never ready", so a condition that cannot come true
      // fails the test instead of pumping forever.
      if (++tries > 10000) throw Exception("never ready");
      view.QueueAction([attempt] { (*attempt)(); });
    };
    // The first attempt is queued here; later ones are queued by the attempt itself.
    view.QueueAction([attempt] { (*attempt)(); });
  }
  void PressWhen(std::function<bool()> ready, const std::string& element, TestDialog& dialog) {
    // The element name is copied into the action, while the dialog is captured by reference and
    // must outlive the pumps.
    WhenReady(std::move(ready), [&dialog, element] { dialog.Form().Click(element); });
  }
  // The current file name is empty until the loop reaches its first entry, so a non-empty name
  // means the file loop has begun.
  bool InFileLoop(TestDialog& dialog) { return !dialog.FCurrentFileOfInterest.empty(); }

 private:
  std::vector<std::unique_ptr<std::function<void()>>> attempts_;
};

// A console run goes through Start without showing the form. Nothing appears in the shown lines,
// tool.exe is downloaded and opened once, and FILE0RAN=TRUE is stored.
TEST_F(LifecycleTest, NonVisualRunGoesFromStartToEndWithoutAWindow) {
  UseConsoleLocalIni();
  ServeServerIni(kOneFile);
  ServeFile("tool.exe", "tool");
  auto dialog = MakeDialog();
  dialog->Start();
  dialog->DestroyForm();
  EXPECT_FALSE(dialog->Form().Showing());
  EXPECT_THAT(Shown(*dialog), IsEmpty());
  EXPECT_EQ(fakes.files.Content("/program/tool.exe"), "tool");
  EXPECT_EQ(fakes.shell.Calls().size(), 1u);
  // VTX UPDATED appears twice by now: the update logs it and DestroyForm logs it again, as
  // CloseDuringTheUpdateWindsItDownAndEndsTheRun shows.
  EXPECT_EQ(CountOf(Log(*dialog), "VTX UPDATED"), 2);
  EXPECT_EQ(LocalIni(), "SERVERPATH=http://server/\r\nCONSOLE=\r\nFILE0RAN=TRUE\r\n");
  EXPECT_THAT(view.Messages(), IsEmpty());
}

TEST_F(LifecycleTest, VisualRunClosedWithoutProceedStillWritesTheLocalIni) {
  UseVisualLocalIni("KEEP=me\r\n");
  auto dialog = MakeDialog();
  // Close is queued before Start, so it arrives at the first pump, before any Proceed.
  view.QueueClick("CloseBtn");
  dialog->Start();
  EXPECT_FALSE(dialog->Form().Showing());
  dialog->DestroyForm();
  EXPECT_THAT(Requested(), IsEmpty());
  EXPECT_EQ(CountOf(Log(*dialog), "VTX NOT UPDATED"), 1);
  EXPECT_THAT(Shown(*dialog), ElementsAre("Connecting to update server...", "VTX NOT UPDATED"));
  // Nothing was requested, yet the local INI is written back, and it keeps the KEEP line it had.
  EXPECT_EQ(LocalIni(), "SERVERPATH=http://server/\r\nKEEP=me\r\n");
}

TEST_F(LifecycleTest, ProceedRunsTheUpdateAndTheFinalLineStandsTwice) {
  UseVisualLocalIni();
  ServeServerIni(kOneFile);
  ServeFile("tool.exe", "tool");
  auto dialog = MakeDialog();
  view.QueueClick("ProceedBitBtn");
  // Proceed starts the update. Close is pressed once the update has logged VTX UPDATED, and
  // DestroyForm then logs it a second time.
  PressWhen([&] { return Contains(Log(*dialog), "VTX UPDATED"); }, "CloseBtn", *dialog);
  dialog->Start();
  dialog->DestroyForm();
  EXPECT_EQ(CountOf(Log(*dialog), "VTX UPDATED"), 2);
  EXPECT_EQ(dialog->FCurrentStep, 2);
  EXPECT_EQ(LocalIni(), "SERVERPATH=http://server/\r\nFILE0RAN=TRUE\r\n");
}

TEST_F(LifecycleTest, ProceedAtStepTwoDoesNothing) {
  UseVisualLocalIni();
  ServeServerIni(kOneFile);
  ServeFile("tool.exe", "tool");
  auto dialog = MakeDialog();
  view.QueueClick("ProceedBitBtn");
  WhenReady([&] { return Contains(Log(*dialog), "VTX UPDATED"); },
            [&] {
              // At step 2 a second Proceed starts nothing: the requests and shell calls stay those
              // of the one update.
              dialog->Form().Click("ProceedBitBtn");
              view.QueueClick("CloseBtn");
            });
  dialog->Start();
  EXPECT_THAT(Requested(), ElementsAre(kServerIniUrl, "http://server/tool.exe"));
  EXPECT_EQ(fakes.shell.Calls().size(), 1u);
  dialog->DestroyForm();
}

TEST_F(LifecycleTest, ProceedPressedDuringAnUpdateIsIgnored) {
  UseVisualLocalIni();
  ServeServerIni(kOneFile);
  // A 300000-byte file makes the download long enough for the pumps it causes to deliver the
  // second click.
  ServeFile("tool.exe", std::string(300000, 't'));
  auto dialog = MakeDialog();
  view.QueueClick("ProceedBitBtn");
  // Delivered by the first pump of the update, in the middle of a download.
  view.QueueClick("ProceedBitBtn");
  PressWhen([&] { return Contains(Log(*dialog), "VTX UPDATED"); }, "CloseBtn", *dialog);
  dialog->Start();
  EXPECT_THAT(Requested(), ElementsAre(kServerIniUrl, "http://server/tool.exe"));
  // Only one VTX UPDATED before DestroyForm, and no error: the second Proceed neither restarted
  // nor broke the running update.
  EXPECT_EQ(CountOf(Log(*dialog), "VTX UPDATED"), 1);
  EXPECT_FALSE(dialog->FErrorUpdating);
  dialog->DestroyForm();
}

TEST_F(LifecycleTest, StopInTheFileLoopThenProceedStartsAgainFromTheServerIni) {
  UseVisualLocalIni();
  ServeServerIni("FILECOUNT=2\r\nFILE0NAME=a.exe\r\nFILE0EXECUTE=ALWAYS\r\nFILE1NAME=b.exe\r\nFILE1EXECUTE=ALWAYS\r\n");
  ServeFile("a.exe", "A");
  ServeFile("b.exe", "B");
  auto dialog = MakeDialog();
  view.QueueClick("ProceedBitBtn");
  // Stop is pressed once the loop has its first current file.
  PressWhen([&] { return InFileLoop(*dialog); }, "StopBitBtn", *dialog);
  // Once the first update has wound down: Proceed, and Close after it.
  PressWhen([&] { return Contains(Log(*dialog), "Stopping update"); }, "ProceedBitBtn", *dialog);
  PressWhen([&] { return Contains(Log(*dialog), "VTX UPDATED"); }, "CloseBtn", *dialog);
  dialog->Start();
  const auto log = Log(*dialog);
  // The loop does not look at the stop request; the phase boundary does.
  EXPECT_EQ(CountOf(log, "Stopping update"), 1);
  // Two requests for the server INI: the second Proceed starts the whole update again.
  EXPECT_EQ(CountOf(Requested(), kServerIniUrl), 2);
  // Only the second update logged VTX UPDATED; the stopped one did not.
  EXPECT_EQ(CountOf(log, "VTX UPDATED"), 1);
  dialog->DestroyForm();
}

TEST_F(LifecycleTest, CloseDuringTheUpdateWindsItDownAndEndsTheRun) {
  UseVisualLocalIni();
  ServeServerIni("FILECOUNT=2\r\nFILE0NAME=a.exe\r\nFILE1NAME=b.exe\r\n");
  ServeFile("a.exe", "A");
  ServeFile("b.exe", "B");
  auto dialog = MakeDialog();
  view.QueueClick("ProceedBitBtn");
  // Close pressed in the loop winds the update down as Stop does; then the form closes and Start
  // returns.
  PressWhen([&] { return InFileLoop(*dialog); }, "CloseBtn", *dialog);
  dialog->Start();
  EXPECT_FALSE(dialog->Form().Showing());
  const auto log = Log(*dialog);
  EXPECT_EQ(CountOf(log, "Stopping update"), 1);
  EXPECT_EQ(CountOf(log, "VTX UPDATED"), 0);
  dialog->DestroyForm();
  // The final line is held back until DestroyForm, which logs it once.
  EXPECT_EQ(CountOf(Log(*dialog), "VTX UPDATED"), 1);
}

TEST_F(LifecycleTest, StopDuringADownloadFailsTheUpdate) {
  UseVisualLocalIni();
  ServeServerIni("FILECOUNT=1\r\nFILE0NAME=big.bin\r\nFILE0EXECUTE=NEVER\r\n");
  // 400000 bytes keep the download running through the pump in which Stop arrives.
  ServeFile("big.bin", std::string(400000, 'x'));
  auto dialog = MakeDialog();
  view.QueueClick("ProceedBitBtn");
  PressWhen([&] { return InFileLoop(*dialog); }, "StopBitBtn", *dialog);
  PressWhen([&] { return dialog->FErrorUpdating; }, "CloseBtn", *dialog);
  dialog->Start();
  EXPECT_TRUE(dialog->FErrorUpdating);
  // The cancelled download leaves no big.bin behind, not even part of one.
  EXPECT_FALSE(fakes.files.FileExists("/program/big.bin"));
  ASSERT_EQ(view.Messages().size(), 1u);
  EXPECT_THAT(view.Messages()[0], HasSubstr("There was a problem updating Vantrell Express."));
  EXPECT_FALSE(dialog->Form().Visible("ProceedBitBtn"));
  dialog->DestroyForm();
  // One message box, Proceed hidden, and no FILE0RAN line stored for the entry that failed.
  EXPECT_EQ(LocalIni(), "SERVERPATH=http://server/\r\n");
}

TEST_F(LifecycleTest, CloseDuringADownloadCancelsItAndEndsTheRun) {
  UseVisualLocalIni();
  ServeServerIni("FILECOUNT=1\r\nFILE0NAME=big.bin\r\nFILE0EXECUTE=NEVER\r\n");
  ServeFile("big.bin", std::string(400000, 'x'));
  auto dialog = MakeDialog();
  view.QueueClick("ProceedBitBtn");
  PressWhen([&] { return InFileLoop(*dialog); }, "CloseBtn", *dialog);
  dialog->Start();  // returns: the closed form ends the message loop
  EXPECT_FALSE(dialog->Form().Showing());
  EXPECT_TRUE(dialog->FErrorUpdating);
  EXPECT_FALSE(fakes.files.FileExists("/program/big.bin"));
  // The last log line holds the socket error raised by the cancelled download.
  EXPECT_THAT(Log(*dialog).back(), HasSubstr("Synapse TCP/IP Socket error 10053"));
  dialog->DestroyForm();
}

// Sets the stop request while the form is being shown, before Start reaches its message loop.
class StoppedOnShowDialog : public TestDialog {
 public:
  using TestDialog::TestDialog;
  void FormShow() override {
    TestDialog::FormShow();
    SetStopping(true);
  }
};

TEST_F(LifecycleTest, StopRequestedWhileShowingEndsStartAtOnce) {
  UseVisualLocalIni();
  StoppedOnShowDialog dialog(fakes.platform, view, settings, {});
  dialog.CreateForm();
  dialog.Start();  // the empty script would raise had the message loop run
  EXPECT_TRUE(dialog.Form().Showing());
  // Start returned before any request, so the stop request took effect at once.
  EXPECT_THAT(Requested(), IsEmpty());
  dialog.DestroyForm();
}

TEST_F(LifecycleTest, UpdateErrorsAreReportedForUserOrDeveloper) {
  struct Case {
    bool debug;
    const char* box;
    platform::StatusLine display_line;
  };
  // The reason is the text of the failed request for the server INI, which this test does not
  // serve.
  const std::string reason =
      "updater is having trouble communicating with the update web site at http://server/\rPlease verify you "
      "have an active internet connection and that this application is allowed through your firewall.  The "
      "specific error message is: Synapse TCP/IP Socket error 10061: Connection refused";
  const std::string user_text =
      "There was a problem updating Vantrell Express.\r\nPlease contact your IT team or Vantrell Express Support "
      "(help@maker.test) to ensure you can properly download the update from \r\nhttp://server/";
  const std::string display_text =
      "There was a problem updating Vantrell Express.\r\nPlease contact your IT team or Vantrell Express support "
      "(help@maker.test) to ensure you can properly download the update from \r\nhttp://server/";
  // Without DEBUG, the box and the navy status line show the user text. With DEBUG, both carry
  // Update error: and the reason, and the status line is bold.
  const Case cases[] = {
      {false, user_text.c_str(), {display_text, platform::Color::kNavy, false}},
      {true, nullptr, {"Update error: " + reason, platform::Color::kNavy, true}},
  };
  for (const Case& c : cases) {
    UseVisualLocalIni();
    platform::HeadlessView own_view;
    // Each case gets its own view so its messages stay apart, and the platform is rebuilt around
    // that view.
    platform::Platform p = fakes.With({.view = &own_view});
    TestDialog dialog(p, own_view, settings, c.debug ? std::vector<std::string>{"DEBUG"} : std::vector<std::string>{});
    dialog.CreateForm();
    own_view.QueueClick("ProceedBitBtn");
    // Close is queued from inside an action, so it arrives at a later pump than the Proceed click.
    own_view.QueueAction([&] { own_view.QueueClick("CloseBtn"); });
    dialog.Start();
    ASSERT_EQ(own_view.Messages().size(), 1u);
    EXPECT_EQ(own_view.Messages()[0], c.box ? c.box : "Update error: " + reason);
    const auto lines = dialog.Form().Lines("ProgressMemo");
    EXPECT_EQ(lines.back(), c.display_line);
    const auto log = Log(dialog);
    // The log always ends with the raw reason. The line before it is the display text without
    // DEBUG, and the raw reason again with DEBUG.
    EXPECT_EQ(log.back(), "Update error: " + reason);
    EXPECT_EQ(log[log.size() - 2], c.debug ? "Update error: " + reason : display_text);
    EXPECT_FALSE(dialog.Form().Visible("ProceedBitBtn"));
    EXPECT_TRUE(dialog.FErrorUpdating);
    EXPECT_FALSE(dialog.FVTXUpdated);
    // With DEBUG the log file holds Update error: twice, matching the two log lines.
    if (c.debug) {
      const std::string file = *fakes.files.Content("/program/updater.log");
      std::size_t count = 0;
      for (std::size_t at = file.find("Update error: "); at != std::string::npos;
           at = file.find("Update error: ", at + 1))
        ++count;
      EXPECT_EQ(count, 2u);
    }
    dialog.DestroyForm();
    // DestroyForm adds one VTX NOT UPDATED, and the local INI gets no FILE0RAN line.
    EXPECT_EQ(CountOf(Log(dialog), "VTX NOT UPDATED"), 1);
    EXPECT_EQ(LocalIni(), "SERVERPATH=http://server/\r\n");
  }
}

// A console run with no server INI fails and still shows its box, while the shown lines stay
// empty.
TEST_F(LifecycleTest, UpdateErrorBoxAppearsInANonVisualRunToo) {
  UseConsoleLocalIni();
  auto dialog = MakeDialog();
  dialog->Start();
  ASSERT_EQ(view.Messages().size(), 1u);
  EXPECT_THAT(view.Messages()[0], HasSubstr("(help@maker.test)"));
  EXPECT_THAT(Shown(*dialog), IsEmpty());
}

class FailingStopDialog : public TestDialog {
 public:
  using TestDialog::TestDialog;
  // Raises from a click handler so the handler error path can be observed.
  void StopBitBtnClick() override { throw Exception("boom"); }
};

TEST_F(LifecycleTest, HandlerErrorInAVisualRunIsShownInTheStatusDisplay) {
  UseVisualLocalIni();
  FailingStopDialog dialog(fakes.platform, view, settings, {});
  dialog.CreateForm();
  // Lines queued before and after the failing click place the error block between them.
  view.QueueAction([&] { dialog.ReportStatus("before", kShownRed); });
  view.QueueClick("StopBitBtn");
  view.QueueAction([&] { dialog.ReportStatus("after", kShown); });
  view.QueueClick("CloseBtn");
  dialog.Start();
  const auto lines = dialog.Form().Lines("ProgressMemo");
  using platform::Color;
  // The handler error adds a bold red header and the red message. The next line is navy again, so
  // the error block's red does not carry over.
  EXPECT_THAT(lines, ElementsAre(platform::StatusLine{"Connecting to update server...", Color::kNavy, false},
                                 platform::StatusLine{"before", Color::kRed, false},
                                 platform::StatusLine{"=== Error ===", Color::kRed, true},
                                 platform::StatusLine{"boom", Color::kRed, false},
                                 platform::StatusLine{"after", Color::kNavy, false}));
  // The log gets the message after "Exception:" followed by two blanks.
  EXPECT_TRUE(Contains(Log(dialog), "Exception:  boom"));
  dialog.DestroyForm();
}

TEST_F(LifecycleTest, ErrorHandlerLeavesTheCaretBeforeTheEnd) {
  UseVisualLocalIni();
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  try {
    throw Exception("bad");
  } catch (const Exception& e) {
    dialog->ApplicationEvents1Exception(e);
  }
  const platform::FormModel& form = dialog->Form();
  // After the handler the caret stands one character before the end of the text, with navy and
  // non-bold as the current format for what is written next.
  EXPECT_EQ(form.CaretPosition("ProgressMemo"), form.TextLength("ProgressMemo") - 1);
  EXPECT_EQ(form.CurrentColor("ProgressMemo"), platform::Color::kNavy);
  EXPECT_FALSE(form.CurrentBold("ProgressMemo"));
}

TEST_F(LifecycleTest, HandlerErrorInANonVisualRunReachesTheUpdateErrorPath) {
  UseConsoleLocalIni();
  ServeServerIni("FILECOUNT=2\r\nFILE0NAME=a.exe\r\nFILE1NAME=b.exe\r\n");
  ServeFile("a.exe", "A");
  ServeFile("b.exe", "B");
  auto dialog = MakeDialog({"DEBUG"});
  // The queued action raises from the first pump. In a console run it goes to the update error
  // path, not to the status display.
  view.QueueAction([] { throw Exception("from a handler"); });
  dialog->Start();
  const auto log = Log(*dialog);
  EXPECT_TRUE(Contains(log, "Exception:  from a handler"));
  EXPECT_TRUE(Contains(log, "Update error: from a handler"));
  // The error came out of the first entry's pump, before it ran.
  EXPECT_THAT(fakes.shell.Calls(), IsEmpty());
  // b.exe was never fetched, because the error ended the loop.
  EXPECT_FALSE(fakes.files.FileExists("/program/b.exe"));
}

class NoDisplayTest : public EngineTest {
 protected:
  // The view runs in console mode, so no display is available to the run.
  NoDisplayTest() : EngineTest(platform::HeadlessView::Mode::kConsole) {}
};

TEST_F(NoDisplayTest, WouldBeVisualRunSaysSoAndRunsWithoutAWindow) {
  UseVisualLocalIni();
  ServeServerIni("FILECOUNT=1\r\nFILE0NAME=a.exe\r\nFILE0REQUEST=TRUE\r\nFILE0MESSAGE=Run it?\r\n");
  ServeFile("a.exe", "A");
  auto dialog = MakeDialog();
  ::testing::internal::CaptureStderr();
  dialog->Start();
  dialog->DestroyForm();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("no display is available; running without a window."));
  EXPECT_FALSE(dialog->ShowForms());
  // The run goes on without a window: REQUEST=TRUE asks nothing and a.exe is opened.
  EXPECT_THAT(view.Confirmations(), IsEmpty());
  EXPECT_EQ(fakes.shell.Calls().size(), 1u);
  EXPECT_EQ(CountOf(Log(*dialog), "VTX UPDATED"), 2);
}

TEST_F(NoDisplayTest, BoxesGoToStandardError) {
  UseVisualLocalIni();
  auto dialog = MakeDialog();
  ::testing::internal::CaptureStderr();
  dialog->Start();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Without a display, the failure's message box text is written to standard error.
  EXPECT_THAT(err, HasSubstr("There was a problem updating Vantrell Express."));
}

TEST_F(LifecycleTest, EntryPointTitlesTheApplicationAndEndsWithZero) {
  UseConsoleLocalIni();
  ServeServerIni("FILECOUNT=0\r\n");
  std::ostringstream errors;
  // The entry point returns 0 for a successful run and writes nothing to errors.
  EXPECT_EQ(VantrellExpressUpdater(fakes.platform, view, settings, {"DEBUG"}, EngineDialogFactory(), errors), 0);
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(view.Title(), "Vantrell® Express Updater");
  EXPECT_EQ(ProductDisplayName, "Vantrell® Express");
  const std::string log = *fakes.files.Content("/program/updater.log");
  // The log file has as many carriage returns as line feeds, as CR LF line endings give.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::count(log.begin(), log.end(), '\r'));
  EXPECT_THAT(log, HasSubstr(":  VTX UPDATED\r\n"));
}

TEST_F(LifecycleTest, ErrorLeavingStartLeavesTheEntryPointAndTheLocalIniAlone) {
  fakes.files.AddFile(kLocalIni, "SERVERPATH=http://server/\r\nFILE0RAN=TRUE\r\n");
  // The local INI exists but cannot be read, so Start fails.
  fakes.files.FailReadsOf(kLocalIni);
  std::ostringstream errors;
  EXPECT_THROW(VantrellExpressUpdater(fakes.platform, view, settings, {}, EngineDialogFactory(), errors), Exception);
  // The exception leaves the entry point. Afterwards only the lock file is new, and the local INI
  // still holds FILE0RAN=TRUE.
  EXPECT_THAT(fakes.files.FileNames(), ElementsAre("/program/updater.lock", kLocalIni))
      << "only the run's lock file is new";
  EXPECT_EQ(LocalIni(), "SERVERPATH=http://server/\r\nFILE0RAN=TRUE\r\n");
}

TEST_F(LifecycleTest, ASecondRunInTheSameFolderTouchesNothing) {
  UseConsoleLocalIni();
  ServeServerIni(kOneFile);
  // The lock in /program/ is held before the entry point runs.
  const auto other_run = fakes.files.HoldLock("/program/updater.lock");
  const auto names_before = fakes.files.FileNames();
  std::ostringstream errors;
  // The entry point returns 2 and ends without creating, fetching or cleaning anything.
  EXPECT_EQ(VantrellExpressUpdater(fakes.platform, view, settings, {"DEBUG"}, EngineDialogFactory(), errors), 2);
  EXPECT_EQ(errors.str(), "An update is already running in /program/. This copy ends without changing anything.\n");
  EXPECT_EQ(fakes.files.FileNames(), names_before);
  EXPECT_THAT(Requested(), IsEmpty());
  EXPECT_THAT(fakes.files.CleanedFolders(), IsEmpty());
}

TEST_F(LifecycleTest, ARunHoldsTheFoldersLockThroughoutAndCleansUpInterruptedSavesFirst) {
  UseConsoleLocalIni();
  ServeServerIni("FILECOUNT=1\r\nFILE0NAME=setup.exe\r\nFILE0WAIT=5000\r\n");
  fakes.files.AddFile("/program/setup.exe", "a program");
  fakes.processes.AddChild(testing::FakeChildScript::Exits(300));
  bool locked_while_running = false;
  // At process start the lock cannot be taken, which shows the run holds it while its program
  // runs.
  fakes.processes.SetOnStart([&] { locked_while_running = fakes.files.TryLock("/program/updater.lock") == nullptr; });
  std::ostringstream errors;
  EXPECT_EQ(VantrellExpressUpdater(fakes.platform, view, settings, {}, EngineDialogFactory(), errors), 0);
  EXPECT_TRUE(locked_while_running);
  EXPECT_NE(fakes.files.TryLock("/program/updater.lock"), nullptr) << "released at the end";
  // The lock can be taken after the run, and /program/ was cleaned once.
  EXPECT_THAT(fakes.files.CleanedFolders(), ElementsAre("/program/"));
}

TEST_F(LifecycleTest, OnlyTheScratchFilesAKilledRunRecordedAreRemovedAtTheNextStart) {
  UseConsoleLocalIni();
  // Nothing to download: no download of this run reuses a scratch name.
  ServeServerIni("FILECOUNT=0\r\n");
  const std::vector<std::string> left = {"/program/TEMP", "/program/temp43715.ini", "/program/temp43715.ini.sig"};
  for (const std::string& name : left) fakes.files.AddFile(name, "x");
  // The journal lists Temp and the two scratch names a killed run made, plus ../outside, which
  // points out of the folder.
  fakes.files.AddFile("/program/updater.scratch", "Temp\r\ntemp43715.ini\r\ntemp43715.ini.sig\r\n../outside\r\n");
  fakes.files.AddFile("/outside", "not a scratch file");
  // Named like scratch files, but no run recorded making them: a user's or
  // an update's files.
  const std::vector<std::string> kept = {"/program/temp123.ini.sig", "/program/TEMP7.INI.SIG", "/program/temp0.ini",
                                         "/program/Temperature", "/program/temp123456.ini"};
  for (const std::string& name : kept) fakes.files.AddFile(name, "someone else's");
  std::ostringstream errors;
  EXPECT_EQ(VantrellExpressUpdater(fakes.platform, view, settings, {}, EngineDialogFactory(), errors), 0);
  // The three recorded names are removed. Temp removes /program/TEMP, so letter case does not
  // matter. /outside survives although it was listed.
  for (const std::string& name : left) EXPECT_FALSE(fakes.files.FileExists(name)) << name;
  // Names that look like scratch names but were never recorded stay as they were.
  for (const std::string& name : kept) EXPECT_EQ(fakes.files.Content(name), "someone else's") << name;
  EXPECT_EQ(fakes.files.Content("/outside"), "not a scratch file");
  EXPECT_FALSE(fakes.files.FileExists("/program/updater.scratch")) << "a run that ends leaves no record";
}

TEST_F(LifecycleTest, ARunRecordsItsScratchFilesBeforeItMakesThem) {
  UseConsoleLocalIni();
  ServeServerIni("FILECOUNT=1\r\nFILE0NAME=setup.exe\r\nFILE0WAIT=5000\r\n");
  ServeFile("setup.exe", "a program");
  fakes.processes.AddChild(testing::FakeChildScript::Exits(300));
  // The run is killed while its program runs: what it made is recorded.
  std::string journal;
  // The journal is read when the program starts, the point at which a killed run would stop.
  fakes.processes.SetOnStart([&] { journal = fakes.files.Content("/program/updater.scratch").value_or(""); });
  auto dialog = MakeDialog();
  dialog->Start();
  const std::vector<std::string> recorded = SplitLines(journal);
  ASSERT_EQ(recorded.size(), 3u) << journal;
  // The journal lists the scratch INI name, then that name plus .sig, then Temp, in this order.
  EXPECT_TRUE(recorded[0].starts_with("temp") && recorded[0].ends_with(".ini")) << recorded[0];
  EXPECT_EQ(recorded[1], recorded[0] + ".sig");
  EXPECT_EQ(recorded[2], "Temp");
  dialog->DestroyForm();
  // DestroyForm removes the journal.
  EXPECT_FALSE(fakes.files.FileExists("/program/updater.scratch"));
}

// A run without a window that ends on an error says so: its error lines on
// the error stream, and the exit status 1.
class NonVisualOutcomeTest : public EngineTest {
 protected:
  // Runs the entry point with a console local INI and the given server INI, expects exit status 1,
  // and returns what went to the error stream.
  std::string RunExpectingFailure(const std::string& server_ini, const std::string& local_extra = "") {
    UseConsoleLocalIni(local_extra);
    ServeServerIni(server_ini);
    std::ostringstream errors;
    EXPECT_EQ(VantrellExpressUpdater(fakes.platform, view, settings, {}, EngineDialogFactory(), errors), 1);
    return errors.str();
  }
};

TEST_F(NonVisualOutcomeTest, AnUpdateErrorWritesTheLineTheDialogShows) {
  // One file with no name fails. The error stream carries the dialog's text with each CR LF turned
  // into a line feed, plus a line feed at the end.
  EXPECT_EQ(RunExpectingFailure("FILECOUNT=1\r\n"),
            "There was a problem updating Vantrell Express.\nPlease contact your IT team or Vantrell Express support "
            "(help@maker.test) to ensure you can properly download the update from \nhttp://server/\n");
}

TEST_F(NonVisualOutcomeTest, AFailedWaitedRunWritesItsRedLine) {
  fakes.files.AddFile("/program/setup.exe", "a program");
  // Exit code 1 fails the waited run, and its red line reaches the error stream.
  fakes.processes.AddChild(testing::FakeChildScript::Exits(1));
  EXPECT_EQ(RunExpectingFailure("FILECOUNT=1\r\nFILE0NAME=setup.exe\r\nFILE0WAIT=5000\r\n"),
            "setup.exe did not complete execution.\n");
}

// A later entry that is up to date overwrites the update status; the run
// still failed.
TEST_F(NonVisualOutcomeTest, AFailedStepIsNotHiddenByALaterOne) {
  fakes.files.AddFile("/program/helper.exe", "a program");
  // notes.txt exists, has no version and has RAN TRUE, so entry 1 is up to date. It sets the
  // not-updated status after helper.exe failed, yet the exit status stays 1.
  fakes.files.AddFile("/program/notes.txt", "current");
  fakes.processes.AddChild(testing::FakeChildScript::Exits(0));
  EXPECT_EQ(RunExpectingFailure("FILECOUNT=2\r\nFILE0NAME=helper.exe\r\nFILE0WAIT=5000\r\n"
                                "FILE1NAME=notes.txt\r\n",
                                "FILE1RAN=TRUE\r\n"),
            "helper.exe did not complete execution.\n");
}

// A note for the user that does not fail the run (an undelivered alert):
// on the error stream, and the status stays the update's.
TEST_F(NonVisualOutcomeTest, ANoticeReachesTheErrorStreamWithoutFailingTheRun) {
  class NoticingDialog : public TqelCustUpdaterDialogForm {
   public:
    using TqelCustUpdaterDialogForm::TqelCustUpdaterDialogForm;
    // Adds a notice after the ordinary loop has run.
    void DownloadAndRunFiles() override {
      TqelCustUpdaterDialogForm::DownloadAndRunFiles();
      AddNotice("The run's alert could not be delivered.");
    }
  };
  UseConsoleLocalIni();
  ServeServerIni("FILECOUNT=0\r\n");
  // Makes the noticing dialog in place of the usual one.
  const DialogFactory factory = [](platform::Platform& platform, platform::View& view, DeploymentSettings settings,
                                   std::vector<std::string> arguments) {
    return std::make_unique<NoticingDialog>(platform, view, std::move(settings), std::move(arguments));
  };
  std::ostringstream errors;
  EXPECT_EQ(VantrellExpressUpdater(fakes.platform, view, settings, {}, factory, errors), 0);
  // The notice goes to the error stream while the exit status stays 0.
  EXPECT_EQ(errors.str(), "The run's alert could not be delivered.\n");
}

// A red line of a step that went on (a configuration refused at its
// location and found at the default one) is a failure the run reports.
TEST_F(NonVisualOutcomeTest, ARedLineOfAStepThatWentOnFailsTheRun) {
  // The configured server INI lacks the FOUNDIT line, so the run falls back to the default
  // location, whose text has that line and no files.
  fakes.http.SetResponse(kServerIniUrl, testing::FakeHttpResponse::Ok("no marker"));
  fakes.http.SetResponse("https://default.host/updates/VantrellExpress/updater.ini",
                         testing::FakeHttpResponse::Ok("FOUNDIT\r\nFILECOUNT=0\r\n"));
  UseConsoleLocalIni();
  std::ostringstream errors;
  EXPECT_EQ(VantrellExpressUpdater(fakes.platform, view, settings, {}, EngineDialogFactory(), errors), 1);
  // The fallback succeeded, but its red line still makes the exit status 1.
  EXPECT_EQ(errors.str(),
            "Connected to server - configuration file was not found or is incorrect. - Will attempt to connect to "
            "the default server location.\n");
}

}  // namespace
}  // namespace qel::engine_test
