// Run parameters, the local INI, the log list and the log file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "engine/comparison_flags.h"
#include "platform/error.h"
#include "tests/engine/engine_fixture.h"

namespace qel::engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The shared fixture is enough; each test sets up its own local INI and arguments.
class RunParametersTest : public EngineTest {};

TEST_F(RunParametersTest, ProgramNameNamesTheLocalIniAndTheLogFile) {
  // The program name is cut at its first dot, so "Updater.Test.exe" gives "Updater", which then
  // names the local INI, the log file and the server INI.
  fakes.files.SetProgramFile("/program/Updater.Test.exe");
  fakes.files.AddFile("/program/Updater_Local.ini", "CONSOLE=\r\n");
  auto dialog = MakeDialog({"DEBUG"});
  dialog->InitializeIt();
  EXPECT_EQ(dialog->ProgName(), "Updater");
  EXPECT_FALSE(dialog->ShowForms());
  // DEBUG makes InitializeIt create the log file beside the program.
  EXPECT_TRUE(fakes.files.Content("/program/Updater.log").has_value());
  EXPECT_EQ(dialog->GetServerIniName(), "Updater");
}

TEST_F(RunParametersTest, SwitchesAreWholeArgumentsInAnyCase) {
  struct Case {
    std::vector<std::string> arguments;
    bool debug;
    bool visual_debug;
  };
  // A switch counts only when the whole argument matches it, in any case: "DEBUG=1" and
  // "DEBUGGING" set nothing, while "debug" sets Debug.
  const Case cases[] = {
      {{}, false, false},
      {{"debug"}, true, false},
      {{"DEBUG=1"}, false, false},
      {{"x", "VisualDebug"}, false, true},
      {{"DEBUG", "VISUALDEBUG"}, true, true},
      {{"SERVERPATH=http://a/", "DEBUGGING"}, false, false},
  };
  UseConsoleLocalIni();
  for (const Case& c : cases) {
    auto dialog = MakeDialog(c.arguments);
    dialog->InitializeIt();
    EXPECT_EQ(dialog->Debug(), c.debug) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(dialog->VisualDebug(), c.visual_debug) << ::testing::PrintToString(c.arguments);
    // ParamList keeps every argument as given, switches and others alike.
    EXPECT_EQ(dialog->ParamList().Lines(), c.arguments);
    // After InitializeIt the run stands at step 1 with updating enabled.
    EXPECT_EQ(dialog->FCurrentStep, 1);
    EXPECT_TRUE(dialog->FContinueUpdating);
  }
}

TEST_F(RunParametersTest, ConsoleLineOfTheLocalIniSelectsTheNonVisualRun) {
  struct Case {
    const char* local_ini;
    bool show_forms;
  };
  // A line counts only when the name before "=" is CONSOLE, in any case, and its value is ignored;
  // "CONSOLE" without "=" and "CONSOLE =1", whose name ends in a space, do not count, and an empty
  // INI gives a visual run.
  const Case cases[] = {
      {"CONSOLE=", false},
      {"console=1", false},
      {"CONSOLE", true},
      {"CONSOLE =1", true},
      {"", true},
  };
  for (const Case& c : cases) {
    fakes.files.AddFile(kLocalIni, c.local_ini);
    auto dialog = MakeDialog();
    dialog->InitializeIt();
    EXPECT_EQ(dialog->ShowForms(), c.show_forms) << "'" << c.local_ini << "'";
  }
}

TEST_F(RunParametersTest, ParametersAndLocalIniAreLogged) {
  UseConsoleLocalIni();
  auto dialog = MakeDialog({"a", "b"});
  dialog->InitializeIt();
  // Each parameter is logged on its own CRLF-ended line, followed by the local INI's path and text
  // as read.
  EXPECT_THAT(
      Log(*dialog),
      ElementsAre("Loaded Params as a\r\nb\r\n",
                  "Loaded inifile from /program/updater_Local.ini as SERVERPATH=http://server/\r\nCONSOLE=\r\n"));
}

TEST_F(RunParametersTest, MissingLocalIniIsReportedAndTheRunIsVisual) {
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  // Without a local INI the run logs its absence and falls back to showing forms.
  EXPECT_THAT(Log(*dialog), ElementsAre("Loaded Params as ", "No inifile at/program/updater_Local.ini as "));
  EXPECT_TRUE(dialog->ShowForms());
}

TEST_F(RunParametersTest, UnreadableLocalIniLeavesStartLoggedAndRaised) {
  fakes.files.AddFile(kLocalIni, "CONSOLE=\r\n");
  // The read fails inside Start, which logs the exception and lets it propagate; under DEBUG it
  // also reaches the log file.
  fakes.files.FailReadsOf(kLocalIni);
  auto dialog = MakeDialog({"DEBUG"});
  EXPECT_THROW(dialog->Start(), Exception);
  ASSERT_FALSE(Log(*dialog).empty());
  EXPECT_THAT(Log(*dialog).back(), HasSubstr("Exception:  "));
  EXPECT_THAT(*fakes.files.Content("/program/updater.log"), HasSubstr("Exception:  "));
}

TEST_F(RunParametersTest, LogFileOnlyUnderDebugWithDateTimeAndCrLf) {
  UseConsoleLocalIni();
  auto quiet = MakeDialog();
  quiet->InitializeIt();
  // Without DEBUG the line joins the log list but no file is written.
  quiet->WriteToLog("/program/updater.log", "hello");
  EXPECT_FALSE(fakes.files.Content("/program/updater.log").has_value());
  EXPECT_EQ(Log(*quiet).back(), "hello");

  auto debug = MakeDialog({"DEBUG"});
  debug->InitializeIt();
  debug->WriteToLog("/program/updater.log", "hello");
  const std::string log = *fakes.files.Content("/program/updater.log");
  // Each line in the file is prefixed with the fake clock's short date, a space, the long time and
  // ":  ", and ends in CRLF.
  const std::string date_time =
      fakes.clock.FormatShortDate(fakes.clock.Now()) + " " + fakes.clock.FormatLongTime(fakes.clock.Now());
  EXPECT_THAT(log, HasSubstr(date_time + ":  hello\r\n"));
  // The parameters entry already ends in CRLF, so its line in the file ends in two.
  EXPECT_THAT(log, HasSubstr(date_time + ":  Loaded Params as DEBUG\r\n\r\n"));
}

TEST_F(RunParametersTest, LogFileThatCannotBeWrittenRaises) {
  UseConsoleLocalIni();
  fakes.files.FailWritesTo("/program/updater.log");
  auto dialog = MakeDialog({"DEBUG"});
  EXPECT_THROW(dialog->InitializeIt(), Exception);
}

TEST_F(RunParametersTest, VisualDebugShowsOnlyWhatGoesThroughWriteToLogWithoutDebug) {
  UseConsoleLocalIni();
  auto dialog = MakeDialog({"VISUALDEBUG"});
  dialog->InitializeIt();
  // With VISUALDEBUG alone, ReportStatus lines stay out of the view while WriteToLog lines are
  // shown.
  dialog->ReportStatus("a status line", kShown);
  dialog->WriteToLog("/program/updater.log", "a log line");
  EXPECT_THAT(view.Messages(), ElementsAre("a log line"));

  auto both = MakeDialog({"VISUALDEBUG", "DEBUG"});
  both->InitializeIt();
  // Adding DEBUG sends status lines to the view as well.
  both->ReportStatus("a status line", kShown);
  EXPECT_EQ(view.Messages().back(), "a status line");
}

TEST_F(RunParametersTest, LinesBeforeInitializeItAreNotKept) {
  UseConsoleLocalIni();
  auto dialog = MakeDialog();
  // Lines reported before InitializeIt are dropped, so the log starts with InitializeIt's own
  // entries.
  dialog->ReportStatus("early");
  dialog->WriteToLog("/program/updater.log", "early too");
  dialog->InitializeIt();
  EXPECT_FALSE(Contains(Log(*dialog), "early"));
  EXPECT_FALSE(Contains(Log(*dialog), "early too"));
}

TEST_F(RunParametersTest, SetLocalIniValueReplacesTheFirstLineAndAppends) {
  // The two X lines show which duplicate a set replaces.
  fakes.files.AddFile(kLocalIni, "FILE0RAN=FALSE\r\nCONSOLE=\r\nX=1\r\nX=2\r\n");
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  dialog->SetLocalIniValue("FILE0RAN", "TRUE");
  dialog->SetLocalIniValue("x", "3");
  // The first line whose name matches, in any case, is removed and the new pair appended in the
  // caller's spelling: FILE0RAN=FALSE goes, and "x" removes X=1 and appends x=3, leaving X=2.
  EXPECT_THAT(dialog->LocalIniList().Lines(), ElementsAre("CONSOLE=", "X=2", "FILE0RAN=TRUE", "x=3"));
  // Values finds X=2 first, since x=3 now comes after it.
  EXPECT_EQ(dialog->LocalIniList().Values("X"), "2");
}

// What the merge at the end of a run copies from the server INI.
TEST_F(RunParametersTest, MergeCopiesNonEmptyChangedServerValues) {
  struct Case {
    const char* server_ini;
    bool from_default_location;
    const char* saved;
  };
  // A server value is copied only when it is non-empty and differs, case included, and it then
  // moves to the end; from the default location SERVERPATH is not copied while CONSOLE still is,
  // and an equal or empty value leaves the local line in place.
  const Case cases[] = {
      {"SERVERPATH=http://new/", false, "A=1\r\nSERVERPATH=http://new/\r\n"},
      {"SERVERPATH=http://new/", true, "SERVERPATH=http://old/\r\nA=1\r\n"},
      {"SERVERPATH=", false, "SERVERPATH=http://old/\r\nA=1\r\n"},
      {"SERVERPATH=http://old/", false, "SERVERPATH=http://old/\r\nA=1\r\n"},
      {"SERVERPATH=HTTP://OLD/", false, "A=1\r\nSERVERPATH=HTTP://OLD/\r\n"},
      {"CONSOLE=1", true, "SERVERPATH=http://old/\r\nA=1\r\nCONSOLE=1\r\n"},
      {"CONSOLE=", false, "SERVERPATH=http://old/\r\nA=1\r\n"},
  };
  for (const Case& c : cases) {
    fakes.files.AddFile(kLocalIni, "SERVERPATH=http://old/\r\nA=1\r\n");
    auto dialog = MakeDialog();
    dialog->InitializeIt();
    dialog->ServerIniList().SetText(c.server_ini);
    // Marks the server INI as fetched from the default location, as the retry in
    // DownloadAndLoadServerIni does.
    dialog->FUsingDefaultLocation = c.from_default_location;
    dialog->MergeAndSaveLocalIniFile();
    EXPECT_EQ(LocalIni(), c.saved) << c.server_ini << " default=" << c.from_default_location;
  }
}

TEST_F(RunParametersTest, ServerConsoleMakesTheNextRunNonVisual) {
  UseVisualLocalIni();
  // The server's CONSOLE=1 is merged into the local INI by UpdateNow, so it only takes effect on
  // the next run.
  ServeServerIni("FILECOUNT=0\r\nCONSOLE=1\r\n");
  {
    auto first = MakeDialog();
    first->InitializeIt();
    // This run read a local INI without a CONSOLE line, so it stays visual.
    EXPECT_TRUE(first->ShowForms());
    first->UpdateNow();
  }
  auto second = MakeDialog();
  second->InitializeIt();
  EXPECT_FALSE(second->ShowForms());
}

// A run that the local INI made non-visual stays so whatever the server INI
// says about CONSOLE; and only DEBUG touches a log file left by an earlier run.
TEST_F(RunParametersTest, ServerCannotMakeARunVisualAndOnlyDebugTouchesAnExistingLogFile) {
  struct Case {
    const char* what;
    const char* local_console;   // the local INI's CONSOLE line
    const char* server_console;  // the server INI's line about CONSOLE
    std::vector<std::string> arguments;
    const char* saved_console;  // the CONSOLE value of the saved local INI
    bool log_touched;
  };
  // Any CONSOLE= line in the local INI keeps runs non-visual whatever its value: the server's "0"
  // is saved and the next run is still non-visual, while an empty, missing or "="-less server line
  // leaves the local value.
  const Case cases[] = {
      {"empty server value", "CONSOLE=1", "CONSOLE=", {}, "1", false},
      {"no CONSOLE line on the server", "CONSOLE=1", "", {}, "1", false},
      {"server line without =", "CONSOLE=", "CONSOLE", {"DEBUG=1"}, "", false},
      {"lower-case empty server value", "CONSOLE=1", "console=", {"VISUALDEBUG"}, "1", false},
      {"another server value", "CONSOLE=", "CONSOLE=0", {"DEBUGGING"}, "0", false},
      {"DEBUG appends to the log", "CONSOLE=1", "CONSOLE=", {"DEBUG"}, "1", true},
  };
  const std::string log_file = "/program/updater.log";
  const std::string earlier_log = "01/02/2019 10:00:00:  an earlier run\r\n";
  // The old log's time is set 400 days behind the fake files' write time, so any write to it moves
  // its modification time.
  const platform::LocalTime earlier = std::chrono::local_days{std::chrono::year{2019} / 1 / 2};
  fakes.files.SetWriteTime(earlier + std::chrono::days{400});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes.files.AddFile(kLocalIni, std::string("SERVERPATH=http://server/\r\n") + c.local_console + "\r\n");
    fakes.files.AddFile(log_file, earlier_log);
    fakes.files.SetModificationTime(log_file, earlier);
    ServeServerIni(std::string("FILECOUNT=0\r\n") + c.server_console + "\r\n");
    {
      auto dialog = MakeDialog(c.arguments);
      dialog->Start();
      EXPECT_FALSE(dialog->ShowForms());
      dialog->DestroyForm();
      EXPECT_TRUE(Contains(Log(*dialog), "VTX UPDATED"));
    }
    // Touched means that either the text or the modification time changed.
    const bool touched =
        fakes.files.Content(log_file) != earlier_log || fakes.files.ModificationTime(log_file) != earlier;
    EXPECT_EQ(touched, c.log_touched);

    auto next = MakeDialog();
    next->InitializeIt();
    EXPECT_FALSE(next->ShowForms());
    // The CONSOLE line survives the merge in every case.
    EXPECT_GE(next->LocalIniList().IndexOfName("CONSOLE"), 0);
    EXPECT_EQ(next->LocalIniList().Values("CONSOLE"), c.saved_console);
  }
}

TEST_F(RunParametersTest, FailedSaveKeepsTheLocalIniAndFailsTheUpdate) {
  UseConsoleLocalIni("FILE0RAN=TRUE\r\n");
  ServeServerIni("FILECOUNT=0\r\n");
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  // The atomic write fails when the merged local INI is saved, so the file on disk keeps its old
  // text.
  fakes.files.FailNextAtomicWrite();
  dialog->UpdateNow();
  EXPECT_EQ(LocalIni(), "SERVERPATH=http://server/\r\nCONSOLE=\r\nFILE0RAN=TRUE\r\n");
  EXPECT_TRUE(dialog->FErrorUpdating);
  // The failure sets FErrorUpdating and shows exactly one message to the user.
  ASSERT_EQ(view.Messages().size(), 1u);
  EXPECT_THAT(view.Messages()[0], HasSubstr("There was a problem updating Vantrell Express."));
}

TEST_F(RunParametersTest, ExtensionlessProgramStillNamesItsFiles) {
  // Without an extension the whole file name is the program name, which names both the local INI
  // and the server INI fetched.
  fakes.files.SetProgramFile("/program/VantrellExpressUpdater");
  fakes.files.AddFile("/program/VantrellExpressUpdater_Local.ini", "CONSOLE=\r\nSERVERPATH=http://server/\r\n");
  fakes.http.SetResponse("http://server/VantrellExpressUpdater.ini",
                         testing::FakeHttpResponse::Ok("FOUNDIT\r\nFILECOUNT=0\r\n"));
  auto dialog = MakeDialog();
  dialog->Start();
  dialog->DestroyForm();
  EXPECT_EQ(dialog->ProgName(), "VantrellExpressUpdater");
  EXPECT_TRUE(Contains(Log(*dialog), "VTX UPDATED"));
  // No file named from an empty program name is created.
  EXPECT_FALSE(fakes.files.Content("/program/_Local.ini").has_value());
}

}  // namespace
}  // namespace qel::engine_test
