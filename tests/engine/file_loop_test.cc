// The download-and-run loop over the server INI's entries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "engine/comparison_flags.h"
#include "platform/error.h"
#include "tests/engine/engine_fixture.h"

namespace qel::engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

// Builds dialogs that are already past InitializeIt and whose server INI list is filled in
// directly, so each test drives DownloadAndRunFiles on its own and the server INI is never
// requested. The fakes are shared by every dialog a test makes. Files, shell calls, process
// records and flush counts therefore add up across the cases of one test.
class FileLoopTest : public EngineTest {
 protected:
  // A non-visual dialog whose server INI holds `server_ini`, after
  // InitializeIt.
  std::unique_ptr<TestDialog> LoopDialog(const std::string& server_ini, const std::string& local_extra = "") {
    UseConsoleLocalIni(local_extra);
    auto dialog = MakeDialog();
    dialog->InitializeIt();
    // The server INI text goes into the list after InitializeIt, so the loop reads exactly this
    // text and the server is never asked for it.
    dialog->ServerIniList().SetText(server_ini);
    return dialog;
  }
  std::unique_ptr<TestDialog> VisualLoopDialog(const std::string& server_ini) {
    // The visual local INI makes this a windowed run, so confirmation boxes, the ProgressMemo
    // lines and the paced repaints take part.
    UseVisualLocalIni();
    auto dialog = MakeDialog();
    dialog->InitializeIt();
    dialog->ServerIniList().SetText(server_ini);
    return dialog;
  }
  void AddLocalFile(const std::string& name, std::uint16_t major) {
    fakes.files.AddFile(std::string(kFolder) + name, "local");
    fakes.versions.SetVersion(std::string(kFolder) + name, major, 0, 0, 0);
  }
  std::vector<std::string> Opened() const {
    // Lists the target of each shell open in call order. Because the shell is shared, a second
    // dialog in the same test adds to what the first one opened.
    std::vector<std::string> targets;
    for (const auto& call : fakes.shell.Calls()) targets.push_back(call.target);
    return targets;
  }
  // The loop of `dialog`, for a matcher of what it raises.
  static auto Looping(TestDialog& dialog) {
    // The dialog is captured by reference, so the returned callable must be used while the dialog
    // lives; EXPECT_THAT calls it at once.
    return [&dialog] { dialog.DownloadAndRunFiles(); };
  }
};

// A missing or empty FILECOUNT raises, and so does a non-integer one, while zero and negative
// counts end the loop with nothing to do. In every case FVTXUpdated ends true, even when the loop
// raises, and no request is made.
TEST_F(FileLoopTest, FileCount) {
  struct Case {
    const char* server_ini;
    const char* error;  // nullptr: the loop ends without one
  };
  const Case cases[] = {
      {"", "Problem with configuration file.  No files in Server Ini File Count."},
      {"FILECOUNT=", "Problem with configuration file.  No files in Server Ini File Count."},
      {"FILECOUNT=abc", "'abc' is not a valid integer value"},
      {"FILECOUNT=0", nullptr},
      {"FILECOUNT=-2", nullptr},
  };
  for (const Case& c : cases) {
    // A fresh dialog per case keeps the flags of one case out of the next.
    auto dialog = LoopDialog(c.server_ini);
    if (c.error) {
      EXPECT_THAT(Looping(*dialog), ThrowsMessage<Exception>(c.error)) << c.server_ini;
    } else {
      EXPECT_NO_THROW(dialog->DownloadAndRunFiles()) << c.server_ini;
    }
    EXPECT_TRUE(dialog->FVTXUpdated) << c.server_ini;
  }
  // Checked once after all cases: none of the five counts led to a download.
  EXPECT_THAT(fakes.http.requests(), IsEmpty());
}

TEST_F(FileLoopTest, EntryWithoutNameEndsTheLoopAfterTheEarlierEntries) {
  ServeFile("a.txt", "A");
  // Entry 0's name has a blank before it and a blank and a tab after it, yet it is fetched and
  // written as a.txt, so names are trimmed. Entry 1 has a version but no name.
  auto dialog = LoopDialog("FILECOUNT=2\r\nFILE0NAME= a.txt \t\r\nFILE0VERSION=1.0.0.0\r\nFILE1VERSION=1.0.0.0\r\n");
  // The error comes only after entry 0 was downloaded and opened: entries are handled one at a
  // time, not all checked first.
  EXPECT_THAT(Looping(*dialog),
              ThrowsMessage<Exception>("Problem with configuration file.  No filename in Server Ini File Count."));
  EXPECT_EQ(fakes.files.Content("/program/a.txt"), "A");
  EXPECT_THAT(Opened(), ElementsAre("/program/a.txt"));
  // When the loop raises, its entry index is already 1, while the current file name still holds
  // the last name found, a.txt.
  EXPECT_EQ(dialog->FCurrentFileNumberOfInterest, 1);
  EXPECT_EQ(dialog->FCurrentFileOfInterest, "a.txt");
}

TEST_F(FileLoopTest, UnsafeFileNameEndsTheUpdateBeforeAnythingIsWritten) {
  // The literal is split after \x01 because a hex escape takes every hex digit after it. Written
  // as one literal, a\x01b would be read as a followed by a single escape, not as a, \x01 and b.
  const char* names[] = {"../evil.sh", "..", "sub/x", "..\\evil.exe", "/etc/cron.d/x", "C:evil.exe", "a\x01" "b",
                         "say\"hi",
                         // Names Windows reads as something else.
                         "updater_Deployment.ini.", "com1.txt", "setup.exe:stream", "UPDATE~1.INI",
                         // The program's own state and scratch files.
                         "updater_Local.ini", "UPDATER_DEPLOYMENT.INI", "updater.log", "Updater.lock",
                         "updater.scratch", "Temp", "temp123.ini.sig"};
  // Each name is refused with the same message naming it. The list runs from parent and absolute
  // paths, separators, a drive prefix, a control character and a quote to names Windows maps
  // elsewhere and the updater's own files in other letter cases.
  for (const char* name : names) {
    const std::string server_ini = std::string("FILECOUNT=1\r\nFILE0NAME=") + name + "\r\nFILE0VERSION=9.0.0.0\r\n";
    auto dialog = LoopDialog(server_ini);
    EXPECT_THAT(Looping(*dialog),
                ThrowsMessage<Exception>(
                    std::string("Problem with configuration file.  Unsafe file name in Server Ini: ") + name));
  }
  // After every refusal nothing was fetched and nothing was opened. The local INI still holds only
  // its two starting keys, so no FILEnRAN line was written either.
  EXPECT_THAT(fakes.http.requests(), IsEmpty());
  EXPECT_THAT(fakes.shell.Calls(), IsEmpty());
  EXPECT_EQ(LocalIni(), "SERVERPATH=http://server/\r\nCONSOLE=\r\n");
}

// What decides is the file a name leads to, not how it is spelled.
TEST_F(FileLoopTest, AnotherNameOfAStateFileIsUnsafe) {
  fakes.files.AddFile("/program/updater_Deployment.ini", "[Deployment]\r\n");
  // AddAlias makes settings.ini lead to the deployment INI, so the check must look at where a name
  // resolves and not only at how it is spelled.
  fakes.files.AddAlias("/program/settings.ini", "/program/updater_Deployment.ini");
  auto dialog = LoopDialog("FILECOUNT=1\r\nFILE0NAME=settings.ini\r\nFILE0VERSION=9.0.0.0\r\n");
  EXPECT_THAT(Looping(*dialog), ThrowsMessage<Exception>(HasSubstr("Unsafe file name in Server Ini: settings.ini")));
  EXPECT_THAT(fakes.http.requests(), IsEmpty());
}

TEST_F(FileLoopTest, UnsafeFileNameReachesTheUpdateErrorPath) {
  // Here the run goes through Start, so the error the loop raises is caught by the update error
  // path. With DEBUG the message box carries Update error: and the raw message, and only the
  // server INI was ever requested.
  UseConsoleLocalIni();
  ServeServerIni("FILECOUNT=1\r\nFILE0NAME=../../home/user/.bashrc\r\nFILE0VERSION=9.0.0.0\r\n");
  auto dialog = MakeDialog({"DEBUG"});
  dialog->Start();
  EXPECT_TRUE(dialog->FErrorUpdating);
  EXPECT_THAT(view.Messages(), ElementsAre("Update error: Problem with configuration file.  Unsafe file name in "
                                           "Server Ini: ../../home/user/.bashrc"));
  EXPECT_THAT(Requested(), ElementsAre(kServerIniUrl));
}

TEST_F(FileLoopTest, PlacedFilesAreFlushedOnceWhenTheLoopEndsAlsoOnAnError) {
  ServeFile("a.txt", "A");
  ServeFile("b.txt", "B");
  // Both entries succeed, and the folder is flushed once for the whole loop, not once per placed
  // file.
  auto dialog = LoopDialog("FILECOUNT=2\r\nFILE0NAME=a.txt\r\nFILE1NAME=b.txt\r\n");
  EXPECT_NO_THROW(dialog->DownloadAndRunFiles());
  EXPECT_EQ(fakes.files.FolderFlushes(), 1);
  EXPECT_EQ(fakes.files.UnflushedFolders(), 0U);

  // d.txt is set to fail while c.txt, the entry before it, downloads, so the loop raises after one
  // file has been placed.
  fakes.http.SetResponse(std::string(kServer) + "d.txt",
                         testing::FakeHttpResponse::Failing(10061, "Connection refused"));
  ServeFile("c.txt", "C");
  dialog = LoopDialog("FILECOUNT=2\r\nFILE0NAME=c.txt\r\nFILE1NAME=d.txt\r\n");
  EXPECT_THAT(Looping(*dialog), ThrowsMessage<Exception>(HasSubstr("Connection refused")));
  EXPECT_EQ(fakes.files.Content("/program/c.txt"), "C");
  // The flush count is shared across both dialogs. A count of 2 means one more flush, made while
  // the loop was raising, and no folder is left unflushed.
  EXPECT_EQ(fakes.files.FolderFlushes(), 2);
  EXPECT_EQ(fakes.files.UnflushedFolders(), 0U);
}

// One entry through the whole decision: download, RAN, run, status lines.
TEST_F(FileLoopTest, RunDecisionOfTheLoop) {
  struct Case {
    const char* what;
    int local_major;  // 0: no local file
    const char* execute;
    const char* ran;  // nullptr: no FILE0RAN line
    bool downloaded;
    bool ran_now;
    const char* ran_after;
    bool no_newer_line;
    bool already_ran_line;
    bool never_runs_line;
  };
  // Lower-case never behaves like an empty EXECUTE, so that row gives the same results as the "up
  // to date, ran" row.
  const Case cases[] = {
      {"missing file", 0, "", nullptr, true, true, "TRUE", false, false, false},
      {"older local copy", 1, "", "TRUE", true, true, "TRUE", false, false, false},
      {"up to date, never ran", 3, "", nullptr, false, true, "TRUE", false, false, false},
      {"up to date, ran", 3, "", "TRUE", false, false, "TRUE", true, true, false},
      {"up to date, RAN other text", 3, "", "yes", false, false, "yes", true, false, false},
      {"lower-case never is run once", 3, "never", "TRUE", false, false, "TRUE", true, true, false},
      {"ALWAYS runs again", 3, "ALWAYS", "TRUE", false, true, "TRUE", false, false, false},
      {"NEVER is downloaded only", 1, "NEVER", "TRUE", true, false, "FALSE", false, false, true},
      {"NEVER and up to date", 3, "NEVER", "TRUE", false, false, "TRUE", false, false, true},
  };
  for (const Case& c : cases) {
    // Each case gets its own shell, so the count of runs is only this case's.
    testing::FakeShell own_shell;
    platform::Platform p = fakes.With({.shell = &own_shell});
    // The program folder persists between cases, so app.exe is removed first; only rows with a
    // local major version get a local copy back.
    fakes.files.Delete("/program/app.exe");
    if (c.local_major > 0) AddLocalFile("app.exe", static_cast<std::uint16_t>(c.local_major));
    ServeFile("app.exe", "server copy");
    // The local INI is rewritten per case, with a FILE0RAN line only where the row gives one.
    fakes.files.AddFile(kLocalIni, std::string("SERVERPATH=http://server/\r\nCONSOLE=\r\n") +
                                       (c.ran ? std::string("FILE0RAN=") + c.ran + "\r\n" : ""));
    // The dialog is built by hand on platform p, so it uses own_shell and not the shared shell.
    TestDialog dialog(p, view, settings, {});
    dialog.CreateForm();
    dialog.InitializeIt();
    dialog.ServerIniList().SetText(std::string("FILECOUNT=1\r\nFILE0NAME=app.exe\r\nFILE0VERSION=2.0.0.0\r\n") +
                                   "FILE0EXECUTE=" + c.execute + "\r\n");
    dialog.DownloadAndRunFiles();
    const auto log = Log(dialog);
    EXPECT_EQ(Contains(log, "Successfully downloaded app.exe"), c.downloaded) << c.what;
    EXPECT_EQ(own_shell.Calls().size(), c.ran_now ? 1u : 0u) << c.what;
    EXPECT_EQ(dialog.LocalIniList().Values("FILE0RAN"), c.ran_after) << c.what;
    EXPECT_EQ(Contains(log, "No newer version of app.exe is available."), c.no_newer_line) << c.what;
    // FVTXUpdated is false and the status is 4 exactly in the rows that log "No newer version";
    // every other row leaves status 0.
    EXPECT_EQ(dialog.FVTXUpdated, !c.no_newer_line) << c.what;
    EXPECT_EQ(dialog.UpdateStatus(), c.no_newer_line ? 4 : 0) << c.what;
    EXPECT_EQ(Contains(log, "app.exe does not run in this installation."), c.never_runs_line) << c.what;
    EXPECT_EQ(Contains(log, "app.exe already ran."), c.already_ran_line) << c.what;
  }
}

// An up-to-date file that ran before, whose EXECUTE is not exactly "ALWAYS":
// the log-only "already ran." line comes before the shown "No newer
// version" line, and the update ends as not updated.
TEST_F(FileLoopTest, FileThatAlreadyRanIsLoggedBeforeTheNoNewerLineAndTheRunIsNotUpdated) {
  const char* no_newer = "No newer version of app.exe is available.";
  // Only these lines are kept from a log or display, in their order, so the checks below compare
  // only the order of the outcome lines.
  const std::vector<std::string> outcome_lines = {"app.exe already ran.", no_newer, "VTX UPDATED", "VTX NOT UPDATED"};
  auto outcome = [&](const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      if (Contains(outcome_lines, line)) found.push_back(line);
    }
    return found;
  };
  // None of these is exactly ALWAYS or NEVER: no EXECUTE line, an empty value, lower-case never,
  // mixed-case Always and an unknown word all act alike.
  const std::optional<std::string> executes[] = {std::nullopt, "", "never", "Always", "ONCE"};
  for (const std::optional<std::string>& execute : executes) {
    SCOPED_TRACE(execute.value_or("<no EXECUTE line>"));
    UseVisualLocalIni("FILE0RAN=TRUE\r\n");
    AddLocalFile("app.exe", 2);
    ServeServerIni("FILECOUNT=1\r\nFILE0NAME=app.exe\r\nFILE0VERSION=2.0.0.0\r\n" +
                   (execute ? "FILE0EXECUTE=" + *execute + "\r\n" : std::string()));
    auto dialog = MakeDialog();
    dialog->InitializeIt();
    // UpdateNow runs the whole update, fetching the server INI, so the final VTX line is written
    // too.
    dialog->UpdateNow();
    EXPECT_THAT(outcome(Log(*dialog)), ElementsAre("app.exe already ran.", no_newer, "VTX NOT UPDATED"));
    // The shown lines lack the "already ran." line, which goes only to the log.
    EXPECT_THAT(outcome(Shown(*dialog)), ElementsAre(no_newer, "VTX NOT UPDATED"));
    EXPECT_EQ(dialog->UpdateStatus(), 4);
  }
  EXPECT_THAT(fakes.shell.Calls(), IsEmpty());
}

// A run that ends while the new file runs (killed, the power gone) must not
// leave the local INI on disk saying that the file it replaced already ran:
// the next run would never run the new one.
TEST_F(FileLoopTest, ANewFileIsRecordedAsNotRunOnDiskBeforeItRuns) {
  AddLocalFile("setup.exe", 1);
  ServeFile("setup.exe", "new installer");
  const std::string server_ini = "FILECOUNT=1\r\nFILE0NAME=setup.exe\r\nFILE0VERSION=2.0.0.0\r\nFILE0WAIT=5000\r\n";
  std::string on_disk_while_running;
  // The snapshot is taken the moment the process starts, which is what a run killed at that point
  // would leave on disk.
  fakes.processes.SetOnStart([&] { on_disk_while_running = LocalIni(); });
  // Exit code 300 lies in the range that WaitedRunIsJudgedByItsExitCode shows counts as success.
  fakes.processes.AddChild(testing::FakeChildScript::Exits(300));
  auto dialog = LoopDialog(server_ini, "FILE0RAN=TRUE\r\n");
  dialog->DownloadAndRunFiles();
  // While the new setup.exe runs, the stored RAN value is already FALSE, although the run began
  // with TRUE.
  EXPECT_EQ(on_disk_while_running, "SERVERPATH=http://server/\r\nCONSOLE=\r\nFILE0RAN=FALSE\r\n");

  // The next run starts from what was on disk then, and runs it.
  fakes.files.AddFile(kLocalIni, on_disk_while_running);
  fakes.versions.SetVersion("/program/setup.exe", 2, 0, 0, 0);
  fakes.processes.AddChild(testing::FakeChildScript::Exits(300));
  auto next = MakeDialog();
  next->InitializeIt();
  next->ServerIniList().SetText(server_ini);
  next->DownloadAndRunFiles();
  // Two command lines, one per run; the second comes only from the stored FALSE.
  EXPECT_EQ(fakes.processes.record().command_lines.size(), 2u);
  EXPECT_FALSE(Contains(Log(*next), "setup.exe already ran."));
}

TEST_F(FileLoopTest, ANewFileThatCannotBeRecordedOnDiskDoesNotRun) {
  AddLocalFile("setup.exe", 1);
  ServeFile("setup.exe", "new installer");
  auto dialog = LoopDialog("FILECOUNT=1\r\nFILE0NAME=setup.exe\r\nFILE0VERSION=2.0.0.0\r\nFILE0WAIT=5000\r\n",
                           "FILE0RAN=TRUE\r\n");
  // With the local INI unwritable, FALSE cannot reach the disk. The loop raises before starting
  // the new file, so no process is started.
  fakes.files.FailWritesTo(kLocalIni);
  EXPECT_THROW(dialog->DownloadAndRunFiles(), Exception);
  EXPECT_TRUE(fakes.processes.record().command_lines.empty());
}

TEST_F(FileLoopTest, EntryWithoutVersionDoesNotInheritTheVersionBeforeIt) {
  AddLocalFile("b.dat", 1);
  ServeFile("a.exe", "A");
  ServeFile("b.dat", "B");
  ServeFile("c.dat", "C");
  auto dialog = LoopDialog(
      "FILECOUNT=3\r\n"
      "FILE0NAME=a.exe\r\nFILE0VERSION=9.0.0.0\r\nFILE0EXECUTE=NEVER\r\n"
      "FILE1NAME=b.dat\r\nFILE1EXECUTE=NEVER\r\n"
      "FILE2NAME=c.dat\r\nFILE2EXECUTE=NEVER\r\n");
  dialog->DownloadAndRunFiles();
  // b.dat is present: kept, although entry 0 listed 9.0.0.0. c.dat is missing: fetched.
  EXPECT_THAT(Requested(), ElementsAre("http://server/a.exe", "http://server/c.dat"));
  EXPECT_EQ(fakes.files.Content("/program/b.dat"), "local");
  EXPECT_EQ(fakes.files.Content("/program/c.dat"), "C");
}

TEST_F(FileLoopTest, CompareFileVersionsOfTheEngine) {
  struct Case {
    const char* server;
    std::array<std::uint16_t, 4> local;
    bool local_exists;
    int expected;
  };
  const Case cases[] = {
      {"1.0.0.1", {1, 0, 0, 0}, true, cfvDownload},
      {"1.0.0.0", {1, 0, 0, 0}, true, cfvNoNewer},
      {"1.0.0.0", {2, 0, 0, 0}, true, cfvNoNewer},
      {"1.0.0.0", {0, 0, 0, 0}, false, cfvDownload},
      {"0.0.0.0", {0, 0, 0, 0}, false, cfvNoNewer},
      {"", {0, 0, 0, 0}, false, cfvDownload},
      {"", {0, 0, 0, 0}, true, cfvNoNewer},
  };
  auto dialog = LoopDialog("");
  for (const Case& c : cases) {
    // Existence is read from the file system per row, so the file is removed and, where the row
    // says so, added again.
    fakes.files.Delete("/program/f.bin");
    if (c.local_exists) fakes.files.AddFile("/program/f.bin", "x");
    TFileVerRec server;
    server.VersionStr = c.server;
    TFileVerRec local;
    local.Version = c.local;
    EXPECT_EQ(dialog->CompareFileVersions(server, local, "f.bin"), c.expected) << c.server;
  }
}

TEST_F(FileLoopTest, WaitedRunIsJudgedByItsExitCode) {
  struct Case {
    std::int32_t exit_code;
    bool success;
  };
  // Exit codes from 260 up to 65999 count as success; 259 and below, and 66000, count as failure.
  const Case cases[] = {{0, false}, {1, false}, {259, false}, {260, true}, {65999, true}, {66000, false}};
  for (const Case& c : cases) {
    // One child is queued per case and used by that case's run, in order.
    fakes.processes.AddChild(testing::FakeChildScript::Exits(c.exit_code));
    // FILE0RAN=FALSE, together with the local copy added just after, makes each case run setup.exe
    // without downloading it. With no FILE0VERSION, the existing copy counts as up to date.
    auto dialog = LoopDialog("FILECOUNT=1\r\nFILE0NAME=setup.exe\r\nFILE0WAIT=5000\r\n", "FILE0RAN=FALSE\r\n");
    AddLocalFile("setup.exe", 1);
    dialog->DownloadAndRunFiles();
    const auto log = Log(*dialog);
    const std::string code = std::to_string(c.exit_code);
    EXPECT_EQ(Contains(log, "Finished running setup.exe"), c.success) << code;
    EXPECT_EQ(Contains(log, "setup.exe did not complete execution."), !c.success) << code;
    // Success stores TRUE and leaves status 0, failure stores FALSE and sets status 8, and
    // FVTXUpdated is true either way.
    EXPECT_EQ(dialog->LocalIniList().Values("FILE0RAN"), c.success ? "TRUE" : "FALSE") << code;
    EXPECT_EQ(dialog->UpdateStatus(), c.success ? 0 : 8) << code;
    EXPECT_TRUE(dialog->FVTXUpdated) << code;
  }
  EXPECT_THAT(fakes.shell.Calls(), IsEmpty());
  ASSERT_FALSE(fakes.processes.record().command_lines.empty());
  // A waited run starts a process, not a shell open, and its command line is only the quoted full
  // path.
  EXPECT_EQ(fakes.processes.record().command_lines[0], "\"/program/setup.exe\"");
}

TEST_F(FileLoopTest, FailedRunLineIsBoldAndRed) {
  // Exit code 0 counts as failure, so the last ProgressMemo line is the failure line, red and
  // bold.
  fakes.processes.AddChild(testing::FakeChildScript::Exits(0));
  auto dialog = VisualLoopDialog("FILECOUNT=1\r\nFILE0NAME=setup.exe\r\nFILE0WAIT=100\r\n");
  AddLocalFile("setup.exe", 1);
  dialog->DownloadAndRunFiles();
  const auto lines = dialog->Form().Lines("ProgressMemo");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), (platform::StatusLine{"setup.exe did not complete execution.", platform::Color::kRed, true}));
}

TEST_F(FileLoopTest, ProgramFolderWithBlanksIsQuoted) {
  fakes.files.SetProgramFile("/my programs/updater");
  // The local INI sits beside the program file, so moving the program file into a folder with a
  // blank moves the INI too; CONSOLE makes the run windowless.
  fakes.files.AddFile("/my programs/updater_Local.ini", "CONSOLE=\r\n");
  fakes.files.AddFile("/my programs/setup.exe", "x");
  fakes.processes.AddChild(testing::FakeChildScript::Exits(300));
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  dialog->ServerIniList().SetText("FILECOUNT=1\r\nFILE0NAME=setup.exe\r\nFILE0WAIT=1\r\n");
  dialog->DownloadAndRunFiles();
  // The blank in /my programs would split an unquoted command line, so the path is quoted as a
  // whole.
  EXPECT_THAT(fakes.processes.record().command_lines, ElementsAre("\"/my programs/setup.exe\""));
}

TEST_F(FileLoopTest, WaitThatIsNotAPositiveNumberOpensThroughTheShell) {
  // An empty, zero, negative, non-numeric or blank-padded wait all fall back to a shell open. "10
  // " with its trailing blank shows that the number must parse without trimming.
  for (const char* wait : {"", "0", "-5", "abc", "10 "}) {
    auto dialog = LoopDialog(std::string("FILECOUNT=1\r\nFILE0NAME=readme.txt\r\nFILE0WAIT=") + wait + "\r\n");
    AddLocalFile("readme.txt", 1);
    dialog->DownloadAndRunFiles();
    // A shell open counts as a completed run and stores TRUE.
    EXPECT_EQ(dialog->LocalIniList().Values("FILE0RAN"), "TRUE") << "'" << wait << "'";
  }
  // Five shell calls in all, one per case, each for the plain file path with no parameters; no
  // process was started.
  EXPECT_EQ(fakes.shell.Calls().size(), 5u);
  EXPECT_EQ(fakes.shell.Calls()[0].target, "/program/readme.txt");
  EXPECT_EQ(fakes.shell.Calls()[0].parameters, "");
  EXPECT_THAT(fakes.processes.record().command_lines, IsEmpty());
}

TEST_F(FileLoopTest, RunFailuresThatRaise) {
  struct Case {
    const char* what;
    const char* wait;
    std::function<void()> arrange;
    const char* message;
  };
  // Each row makes the run of tool.exe fail in another way, and every failure raises out of the
  // loop with its own message.
  const Case cases[] = {
      {"shell refuses", "0",
       [&] {
         // The shell reports an error, so the open raises with the shell's text.
         fakes.shell.SetResult({2, "The system cannot find the file specified."});
       },
       "The system cannot find the file specified."},
      {"start fails", "100",
       [&] { fakes.processes.AddChild(testing::FakeChildScript::StartFails("13: Permission denied")); },
       "A problem occurred when trying to run \"/program/tool.exe\"\rThe exception was: 13: Permission denied"},
      {"time-out", "100",
       [&] {
         fakes.processes.AddChild(testing::FakeChildScript::NeverEnds());
         // Each clock reading moves the clock 40 ms on, so after a few readings a child that never
         // ends passes the 100 ms wait and is closed.
         fakes.clock.SetAutoAdvance(std::chrono::milliseconds(40));
       },
       "\"/program/tool.exe\" exceeded timeout setting and has been closed."},
  };
  for (const Case& c : cases) {
    c.arrange();
    // Entry 1 is never reached, since the raise ends the loop at entry 0.
    auto dialog = LoopDialog(std::string("FILECOUNT=2\r\nFILE0NAME=tool.exe\r\nFILE0WAIT=") + c.wait +
                             "\r\nFILE1NAME=next.exe\r\n");
    AddLocalFile("tool.exe", 1);
    EXPECT_THAT(Looping(*dialog), ThrowsMessage<Exception>(c.message)) << c.what;
    const auto log = Log(*dialog);
    EXPECT_TRUE(Contains(log, "Running tool.exe")) << c.what;
    EXPECT_FALSE(Contains(log, "Finished running tool.exe")) << c.what;
    EXPECT_FALSE(Contains(log, "tool.exe did not complete execution.")) << c.what;
    // A run that raised stores no RAN value, neither TRUE nor FALSE.
    EXPECT_EQ(dialog->LocalIniList().Values("FILE0RAN"), "") << c.what;
    EXPECT_EQ(dialog->FCurrentFileOfInterest, "tool.exe") << c.what;
    // The clock and shell settings of a row are shared, so they are put back before the next row.
    fakes.clock.SetAutoAdvance(std::chrono::milliseconds(0));
    fakes.shell.SetResult({42, ""});
  }
}

TEST_F(FileLoopTest, ConfirmationIsAskedOnlyInAVisualRun) {
  const std::string server_ini =
      "FILECOUNT=2\r\nFILE0NAME=setup.exe\r\nFILE0REQUEST=TRUE\r\nFILE0MESSAGE=Install now?\r\n"
      "FILE1NAME=other.exe\r\n";
  AddLocalFile("setup.exe", 1);
  AddLocalFile("other.exe", 1);

  // A console run never asks, even with REQUEST=TRUE, and opens both entries.
  auto console = LoopDialog(server_ini);
  console->DownloadAndRunFiles();
  EXPECT_THAT(view.Confirmations(), IsEmpty());
  EXPECT_THAT(Opened(), ElementsAre("/program/setup.exe", "/program/other.exe"));

  auto visual = VisualLoopDialog(server_ini);
  // The visual run asks once, for entry 0 only, with FILE0MESSAGE as its text. On a yes it opens
  // both entries; the count of 4 includes the console run's two.
  view.AnswerNextConfirmation(true);
  visual->DownloadAndRunFiles();
  EXPECT_THAT(view.Confirmations(), ElementsAre("Install now?"));
  EXPECT_EQ(fakes.shell.Calls().size(), 4u);
}

TEST_F(FileLoopTest, DeclinedConfirmationStopsTheLoopAfterThisEntry) {
  struct Case {
    const char* message;
    bool shown;
  };
  // With or without a message, a no ends the loop quietly after entry 0, with nothing opened,
  // FContinueUpdating false and FVTXUpdated true. The message reaches the shown lines only when it
  // is not empty.
  for (const Case& c : {Case{"Install now?", true}, Case{"", false}}) {
    // Entry 1 has no name: had the loop gone on, it would have failed.
    auto dialog = VisualLoopDialog(std::string("FILECOUNT=2\r\nFILE0NAME=setup.exe\r\nFILE0REQUEST=TRUE\r\n") +
                                   "FILE0MESSAGE=" + c.message + "\r\n");
    AddLocalFile("setup.exe", 1);
    view.AnswerNextConfirmation(false);
    EXPECT_NO_THROW(dialog->DownloadAndRunFiles()) << c.message;
    EXPECT_FALSE(dialog->FContinueUpdating);
    EXPECT_TRUE(dialog->FVTXUpdated);
    EXPECT_THAT(fakes.shell.Calls(), IsEmpty());
    EXPECT_EQ(Contains(Shown(*dialog), c.message), c.shown) << c.message;
  }
}

TEST_F(FileLoopTest, RequestOtherThanExactlyTrueAsksNothing) {
  // REQUEST must be exactly TRUE; with lower-case true nothing is asked and the file is opened.
  auto dialog = VisualLoopDialog("FILECOUNT=1\r\nFILE0NAME=setup.exe\r\nFILE0REQUEST=true\r\n");
  AddLocalFile("setup.exe", 1);
  dialog->DownloadAndRunFiles();
  EXPECT_THAT(view.Confirmations(), IsEmpty());
  EXPECT_EQ(fakes.shell.Calls().size(), 1u);
}

TEST_F(FileLoopTest, StepBecomesTwoWithTheFirstRunAndButtonsStayLiveBetweenEntries) {
  auto dialog = VisualLoopDialog(
      "FILECOUNT=2\r\nFILE0NAME=a.exe\r\nFILE0EXECUTE=NEVER\r\nFILE1NAME=b.exe\r\n");
  AddLocalFile("a.exe", 1);
  AddLocalFile("b.exe", 1);
  view.Show(dialog->Form());
  // The queued action records FCurrentStep at the first pump, showing when the step changes.
  int step_seen_by_the_pump = -1;
  view.QueueAction([&] { step_seen_by_the_pump = dialog->FCurrentStep; });
  dialog->DownloadAndRunFiles();
  // After the loop the step is 2. It changes with the first run, entry 1's, because entry 0 never
  // runs.
  EXPECT_EQ(dialog->FCurrentStep, 2);
  // Entry 0 never runs and is not compared with the local INI: the first
  // pump comes with entry 1's decision, before it runs.
  EXPECT_EQ(step_seen_by_the_pump, 1);
}

// Between entries the dialog is repainted and pumped as time passes, not
// for every entry: a folder of small files must not pay a repaint each.
TEST_F(FileLoopTest, RepaintsBetweenEntriesArePacedByTheClock) {
  struct Case {
    int step_ms;
    std::size_t repaints;
  };
  // With a still clock no pacing interval passes, so five entries cause no repaint. With 30 ms per
  // reading, each entry finds enough time gone and repaints, five in all.
  for (const Case c : {Case{0, 0}, Case{30, 5}}) {
    SCOPED_TRACE(c.step_ms);
    std::string server_ini = "FILECOUNT=5\r\n";
    for (int n = 0; n < 5; ++n) {
      const std::string name = "tool" + std::to_string(n) + ".exe";
      server_ini += "FILE" + std::to_string(n) + "NAME=" + name + "\r\n";
      AddLocalFile(name, 1);
    }
    auto dialog = VisualLoopDialog(server_ini);
    // Counts are taken as differences, because the view and shell are shared by both cases and by
    // the dialog's creation.
    const std::size_t repaints_before = view.Repaints().size();
    const std::size_t runs_before = fakes.shell.Calls().size();
    fakes.clock.SetAutoAdvance(std::chrono::milliseconds(c.step_ms));
    dialog->DownloadAndRunFiles();
    // The clock is stopped again so the next case starts with a still clock.
    fakes.clock.SetAutoAdvance(std::chrono::milliseconds(0));
    EXPECT_EQ(view.Repaints().size() - repaints_before, c.repaints);
    EXPECT_EQ(fakes.shell.Calls().size() - runs_before, 5u);
  }
}

}  // namespace
}  // namespace qel::engine_test
