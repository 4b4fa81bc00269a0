// The engine updating a real folder from a real server on 127.0.0.1, running
// real programs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/integration/engine_real_platform.h"
#include "utils/file_version.h"
#include "utils/text_utils.h"

namespace qel::engine_integration {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Adds, on top of the shared fixture, a listing of the folder, the log of the server's requests,
// and actions that run once the engine pumps the view.
class EngineUpdateTest : public RealEngineTest {
 protected:
  // Files left in the folder besides those named.
  std::vector<std::string> FolderContents() const {
    std::vector<std::string> names;
    // Lists every entry, directories included, so leftover temporary folders would also show.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  std::vector<std::string> RequestedPaths() const {
    std::vector<std::string> paths;
    // Paths in the order received, so ElementsAre also checks the order of the downloads.
    for (const net::ReceivedRequest& r : server.requests()) paths.push_back(r.path);
    return paths;
  }
  // Runs `action` at the first pump at which `ready` holds.
  void WhenReady(std::function<bool()> ready, std::function<void()> action) {
    // Each attempt is owned by the fixture through a unique_ptr, so its address stays fixed while
    // the vector grows and outlives this call; the queued lambdas hold only that raw pointer.
    attempts_.push_back(std::make_unique<std::function<void()>>());
    std::function<void()>* attempt = attempts_.back().get();
    *attempt = [this, ready, action, attempt] {
      if (ready()) return action();
      // Not ready yet: the attempt queues itself again and is retried at the next pump, for as
      // long as the view keeps pumping.
      view.QueueAction([attempt] { (*attempt)(); });
    };
    // The first check is queued, not run here, so `ready` is first tested when the engine pumps.
    view.QueueAction([attempt] { (*attempt)(); });
  }

 private:
  std::vector<std::unique_ptr<std::function<void()>>> attempts_;
};

TEST_F(EngineUpdateTest, UpdatesTheFolderRunsProgramsAndRecordsTheRun) {
  const std::string v2 = ReadFile(QEL_ENGINE_CHILD_V2);
  const std::string v3 = ReadFile(QEL_ENGINE_CHILD_V3);
  StartServer();
  // The server's SERVERPATH differs from the local one only in letter case:
  // the same server, but a value to merge.
  served["updater.ini"] = "FOUNDIT\r\nSERVERPATH=" + ToUpperAscii(ServerPath()) +
                          "\r\nCONSOLE=1\r\nFILECOUNT=3\r\n"
                          "FILE0NAME=tool\r\nFILE0VERSION=1.0.0.0\r\n"
                          "FILE1NAME=newtool\r\nFILE1VERSION=3.0.0.0\r\nFILE1WAIT=5000\r\n"
                          "FILE2NAME=data.txt\r\nFILE2VERSION=1.0.0.0\r\nFILE2EXECUTE=NEVER\r\n";
  served["tool"] = "must not be fetched";
  served["newtool"] = v3;
  served["data.txt"] = "data";
  Write("tool", v2);
  // The script is in place before newtool is downloaded; exit 7 is below the accepted codes, so
  // the run is logged as not completed.
  Write("newtool.script", "exit 7\n");
  // CONSOLE is empty locally and 1 on the server, so the merge must take the server's value.
  Write("updater_Local.ini", "SERVERPATH=" + ServerPath() + "\r\nCONSOLE=\r\n");

  auto dialog = MakeDialog();
  dialog->Start();
  dialog->DestroyForm();

  // Versions compared: the local tool is newer than listed, newtool was missing.
  EXPECT_THAT(RequestedPaths(), ElementsAre("/updater.ini", "/newtool", "/data.txt"));
  EXPECT_EQ(Read("tool"), v2);
  EXPECT_EQ(Read("newtool"), v3);
  EXPECT_EQ(FileVersionText(versions, Path("newtool")), "3.0.0.0");
  EXPECT_EQ(Read("data.txt"), "data");
  // tool was opened through the shell (detached), newtool run and waited for.
  EXPECT_TRUE(AwaitFile("tool.ran").has_value());
  EXPECT_TRUE(Read("newtool.ran").has_value());
  const auto log = Log(*dialog);
  EXPECT_TRUE(Contains(log, "Finished running tool"));
  EXPECT_TRUE(Contains(log, "newtool did not complete execution."));
  EXPECT_TRUE(Contains(log, "data.txt does not run in this installation."));
  EXPECT_EQ(dialog->UpdateStatus(), 8);
  // The local INI gets a FILEnRAN flag for each listed file, then SERVERPATH in the server's
  // letter case and CONSOLE=1 from the merge.
  EXPECT_EQ(Read("updater_Local.ini"), "FILE0RAN=TRUE\r\nFILE1RAN=FALSE\r\nFILE2RAN=FALSE\r\nSERVERPATH=" +
                                           ToUpperAscii(ServerPath()) + "\r\nCONSOLE=1\r\n");
  // Nothing else is left behind: no temporary download files and no log without DEBUG.
  EXPECT_THAT(FolderContents(), UnorderedElementsAre("tool", "tool.ran", "newtool", "newtool.script", "newtool.ran",
                                                     "data.txt", "updater_Local.ini"));
}

TEST_F(EngineUpdateTest, WaitedProgramsAreJudgedByTheCodeTheyReport) {
  struct Case {
    const char* script;
    const char* outcome;
  };
  // The program's own exit status never counts as success; only the code it writes to
  // QEL_EXIT_CODE_FILE does. In these cases 260, 300 and 65999 pass, while 0, 259 and 66000 fail,
  // and "code 300" followed by "exit 1" still passes.
  const Case cases[] = {
      {"exit 0\n", "step did not complete execution."},
      {"exit 7\n", "step did not complete execution."},
      {"exit 255\n", "step did not complete execution."},
      {"code 0\n", "step did not complete execution."},
      {"code 259\n", "step did not complete execution."},
      {"code 260\n", "Finished running step"},
      {"code 300\nexit 1\n", "Finished running step"},
      {"code 65999\n", "Finished running step"},
      {"code 66000\n", "step did not complete execution."},
  };
  StartServer();
  served["updater.ini"] = "FOUNDIT\r\nFILECOUNT=1\r\nFILE0NAME=step\r\nFILE0WAIT=5000\r\nFILE0EXECUTE=ALWAYS\r\n";
  Write("step", ReadFile(QEL_ENGINE_CHILD_V2));
  Write("updater_Local.ini", "SERVERPATH=" + ServerPath() + "\r\nCONSOLE=\r\n");
  // Each case runs a fresh dialog on the same folder, with only the script changed.
  for (const Case& c : cases) {
    Write("step.script", c.script);
    auto dialog = MakeDialog();
    dialog->Start();
    EXPECT_TRUE(Contains(Log(*dialog), c.outcome)) << c.script;
    // A waited program that fails is only logged; it does not mark the update as failed.
    EXPECT_FALSE(dialog->FErrorUpdating) << c.script;
    dialog->DestroyForm();
  }
}

TEST_F(EngineUpdateTest, WaitedProgramThatOverrunsIsEndedAndFailsTheUpdate) {
  StartServer();
  // A 300 ms wait against a 20 s sleep, so the engine must end the program itself.
  served["updater.ini"] = "FOUNDIT\r\nFILECOUNT=1\r\nFILE0NAME=slow\r\nFILE0WAIT=300\r\n";
  Write("slow", ReadFile(QEL_ENGINE_CHILD_V2));
  Write("slow.script", "sleep 20000\n");
  Write("updater_Local.ini", "SERVERPATH=" + ServerPath() + "\r\nCONSOLE=\r\n");
  auto dialog = MakeDialog({"DEBUG"});
  const auto started = std::chrono::steady_clock::now();
  dialog->Start();
  // Finishing in under 10 s shows the 20 s sleep was cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(dialog->FErrorUpdating);
  // The last message the headless view was asked to show names the program's full path.
  EXPECT_EQ(view.Messages().back(),
            "Update error: \"" + Path("slow") + "\" exceeded timeout setting and has been closed.");
  dialog->DestroyForm();
}

TEST_F(EngineUpdateTest, ProgramFolderWithBlanksRunsTheRightProgram) {
  StartServer();
  const std::string sub = folder.File("my programs");
  std::filesystem::create_directory(sub);
  // The program now lives in "my programs", so the engine works in the folder whose name contains
  // a blank.
  files.SetProgramFile(sub + "/updater");
  served["updater.ini"] = "FOUNDIT\r\nFILECOUNT=1\r\nFILE0NAME=tool\r\nFILE0WAIT=5000\r\n";
  Write("my programs/tool", ReadFile(QEL_ENGINE_CHILD_V2));
  // A program named like the first word of the path must not be the one run.
  Write("my", ReadFile(QEL_ENGINE_CHILD_V2));
  Write("my programs/updater_Local.ini", "SERVERPATH=" + ServerPath() + "\r\nCONSOLE=\r\n");
  auto dialog = MakeDialog();
  dialog->Start();
  EXPECT_TRUE(Read("my programs/tool.ran").has_value());
  EXPECT_FALSE(Read("my.ran").has_value());
  dialog->DestroyForm();
}

TEST_F(EngineUpdateTest, LogFileOnlyUnderDebug) {
  StartServer();
  served["updater.ini"] = "FOUNDIT\r\nFILECOUNT=0\r\n";
  Write("updater_Local.ini", "SERVERPATH=" + ServerPath() + "\r\nCONSOLE=\r\n");
  {
    // The first run has no DEBUG argument, in the same folder, so no log file may appear.
    auto quiet = MakeDialog();
    quiet->Start();
    quiet->DestroyForm();
  }
  EXPECT_FALSE(Read("updater.log").has_value());

  auto dialog = MakeDialog({"DEBUG"});
  dialog->Start();
  dialog->DestroyForm();
  const std::string log = *Read("updater.log");
  const platform::LocalTime now = clock.Now();
  const std::string today = clock.FormatShortDate(now);
  // The log starts with the clock's short date for today, followed by a space.
  EXPECT_TRUE(log.starts_with(today + " ")) << log;
  EXPECT_THAT(log, HasSubstr(":  Loaded Params as DEBUG\r\n"));
  EXPECT_THAT(log, HasSubstr(":  VTX UPDATED\r\n"));
  std::size_t lines = 0;
  // Every '\n' must be preceded by '\r', and the count must match SplitLines, so there are no bare
  // line breaks. at - 1 stays in range because the log starts with the date.
  for (std::size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) {
    EXPECT_EQ(log[at - 1], '\r');
    ++lines;
  }
  EXPECT_EQ(lines, SplitLines(log).size());
}

TEST_F(EngineUpdateTest, StopDuringARealDownloadCancelsIt) {
  StartServer();
  served["updater.ini"] = "FOUNDIT\r\nFILECOUNT=1\r\nFILE0NAME=big.bin\r\nFILE0EXECUTE=NEVER\r\n";
  // 32 MiB keeps the download running long enough for the Stop click to land during it.
  served["big.bin"] = std::string(32 * 1024 * 1024, 'b');
  Write("updater_Local.ini", "SERVERPATH=" + ServerPath() + "\r\n");
  auto dialog = MakeDialog();
  // Queued before the WhenReady attempts, so the Proceed click is pumped first.
  view.QueueClick("ProceedBitBtn");
  // Stop once the server INI is in: the next pump comes from big.bin's download.
  WhenReady([&] { return dialog->ServerIniList().Count() > 0; }, [&] { dialog->Form().Click("StopBitBtn"); });
  // After the stop, the update is marked as failed; clicking Close then lets Start return.
  WhenReady([&] { return dialog->FErrorUpdating; }, [&] { dialog->Form().Click("CloseBtn"); });
  dialog->Start();
  EXPECT_TRUE(dialog->FStopping);
  EXPECT_FALSE(Read("big.bin").has_value());
  // The partial download in Temp is removed along with the target.
  EXPECT_FALSE(Read("Temp").has_value());
  // The last log line carries the socket error of the cancelled transfer.
  EXPECT_THAT(Log(*dialog).back(), HasSubstr("Synapse TCP/IP Socket error 10053"));
  dialog->DestroyForm();
  // The stop comes before any program runs, so the local INI is left exactly as written, with no
  // RAN flags and no merge.
  EXPECT_EQ(Read("updater_Local.ini"), "SERVERPATH=" + ServerPath() + "\r\n");
}

}  // namespace
}  // namespace qel::engine_integration
