// The single-file download step: scratch file, status lines, progress and
// stop requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/error.h"
#include "tests/engine/engine_fixture.h"

namespace qel::engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

class DownloadStepTest : public EngineTest {
 protected:
  // Writes a visual local INI, then makes the dialog, initializes it and shows its form in the
  // scripted view, in that order, giving the progress-showing setup that most tests below start
  // from.
  std::unique_ptr<TestDialog> VisualDialog() {
    UseVisualLocalIni();
    auto dialog = MakeDialog();
    dialog->InitializeIt();
    view.Show(dialog->Form());
    return dialog;
  }
  // Keeps the status lines that contain "Bytes.", a match that catches both the "Bytes." and the
  // "KBytes." forms of the size line.
  std::vector<std::string> SizeLines(TestDialog& dialog) {
    std::vector<std::string> lines;
    for (const std::string& line : Shown(dialog)) {
      if (line.find("Bytes.") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
};

// The old "old" content is replaced, and the scratch file "/program/Temp" no longer exists once
// the step succeeds.
TEST_F(DownloadStepTest, FileArrivesThroughTheScratchFileUnderItsTargetName) {
  auto dialog = VisualDialog();
  fakes.files.AddFile("/program/setup.exe", "old");
  ServeFile("setup.exe", "new content");
  EXPECT_TRUE(dialog->DownloadFile("http://server/setup.exe", "setup.exe", ""));
  EXPECT_EQ(fakes.files.Content("/program/setup.exe"), "new content");
  EXPECT_FALSE(fakes.files.FileExists("/program/Temp"));
  EXPECT_EQ(fakes.http.requests().back().url, "http://server/setup.exe");
  EXPECT_TRUE(Contains(Shown(*dialog), "Downloading setup.exe."));
  EXPECT_TRUE(Contains(Shown(*dialog), "Successfully downloaded setup.exe"));
  EXPECT_TRUE(Contains(Log(*dialog),
                       "TqelCustUpdaterDialogForm.DownloadFile(): Download Source = http://server/setup.exe, "
                       "Download Dest = setup.exe"));
}

// One dialog serves all three cases, so the status lines pile up; a count of exactly 1 for each
// case's first text shows that each download added its own line once, and the last line is that
// download's closing text.
TEST_F(DownloadStepTest, AliasNamesTheStepAndConfigurationFileHasItsOwnTexts) {
  struct Case {
    const char* alias;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"", "Downloading a.txt.", "Successfully downloaded a.txt"},
      {"Readme", "Downloading Readme.", "Successfully downloaded Readme"},
      {"configuration file", "Getting upgrade information.", "Comparing versions"},
  };
  auto dialog = VisualDialog();
  ServeFile("a.txt", "a");
  for (const Case& c : cases) {
    dialog->DownloadFile("http://server/a.txt", "a.txt", c.alias);
    const auto shown = Shown(*dialog);
    EXPECT_EQ(CountOf(shown, c.first), 1) << c.alias;
    EXPECT_EQ(shown.back(), c.second) << c.alias;
  }
}

// Totals 1023, 1024, 1535, 1536, 1536 and 1023 give five lines for six files: 1024 and 1535 both
// read "1 KBytes" but are different totals, so each gets a line; the second 1536 repeats the
// previous total and adds none; the final 1023 is new again.
TEST_F(DownloadStepTest, SizeIsAnnouncedOncePerNewTotal) {
  auto dialog = VisualDialog();
  const std::pair<const char*, std::size_t> downloads[] = {
      {"a", 1023}, {"b", 1024}, {"c", 1535}, {"d", 1536}, {"e", 1536}, {"f", 1023}};
  for (const auto& [name, size] : downloads) {
    ServeFile(name, std::string(size, 'x'));
    ASSERT_TRUE(dialog->DownloadFile(std::string(kServer) + name, name, ""));
  }
  EXPECT_THAT(SizeLines(*dialog), ElementsAre("Downloading 1023 Bytes.", "Downloading 1 KBytes.",
                                              "Downloading 1 KBytes.", "Downloading 2 KBytes.",
                                              "Downloading 1023 Bytes."));
  // Both the bar's maximum and the remembered total follow the last file, 1023 bytes.
  EXPECT_EQ(dialog->Form().ProgressMax("ProgressBar"), 1023);
  EXPECT_EQ(dialog->FOldProgMaxToSend, 1023);
}

// The action queued on the view counts pumps; seeing it run exactly once shows that the download
// pumped the view while the 200000-byte body arrived.
TEST_F(DownloadStepTest, ProgressMovesTheBarRepaintsAndPumps) {
  auto dialog = VisualDialog();
  ServeFile("big.bin", std::string(200000, 'x'));
  int pumped = 0;
  view.QueueAction([&] { ++pumped; });
  ASSERT_TRUE(dialog->DownloadFile("http://server/big.bin", "big.bin", ""));
  EXPECT_EQ(pumped, 1);
  EXPECT_EQ(dialog->Form().ProgressMax("ProgressBar"), 200000);
  EXPECT_GT(dialog->Form().ProgressPosition("ProgressBar"), 0);
  EXPECT_FALSE(view.Repaints().empty());
}

// A 200000-byte body arrives in many blocks, and small files of different
// sizes each announce a new total: the dialog is repainted and pumped only
// when enough time has passed, so a fast download is not slowed down by
// painting every block or every file.
TEST_F(DownloadStepTest, RepaintsAndPumpsArePacedByTheClock) {
  // Each case gives the fake clock's step per reading, the file sizes to fetch, and the bounds on
  // the repaints expected.
  struct Case {
    int step_ms;
    std::vector<std::size_t> sizes;
    std::size_t min_repaints;
    std::size_t max_repaints;
  };
  // Rounds up: (200000 + 16383) / 16384 = 13 blocks of 16384 bytes, the last one partly filled.
  const std::size_t blocks = (200000 + 16383) / 16384;
  // With a still clock, whether one large file or five of different sizes, at most one repaint
  // happens; with 30 ms per reading nearly every block is late enough, so 12 to 14 repaints are
  // allowed.
  const Case cases[] = {
      {0, {200000}, 0, 1},
      {0, {100, 2000, 30000, 400, 5}, 0, 1},
      {30, {200000}, blocks - 1, blocks + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step_ms);
    auto dialog = VisualDialog();
    const std::size_t before = view.Repaints().size();
    fakes.clock.SetAutoAdvance(std::chrono::milliseconds(c.step_ms));
    for (std::size_t size : c.sizes) {
      ServeFile("f" + std::to_string(size), std::string(size, 'x'));
      ASSERT_TRUE(dialog->DownloadFile(std::string(kServer) + "f" + std::to_string(size), "f.bin", ""));
    }
    // Stops the clock again before counting, so the next case's dialog is set up on a clock that
    // does not move.
    fakes.clock.SetAutoAdvance(std::chrono::milliseconds(0));
    const std::size_t repaints = view.Repaints().size() - before;
    EXPECT_GE(repaints, c.min_repaints);
    EXPECT_LE(repaints, c.max_repaints);
    // The model follows every file, painted or not.
    EXPECT_EQ(dialog->Form().ProgressMax("ProgressBar"), static_cast<int>(c.sizes.back()));
  }
}

// A console INI; the stop flag is set beforehand, yet the download still completes, and the bar
// keeps 100 and 0 rather than following the 200000-byte body.
TEST_F(DownloadStepTest, NonVisualRunShowsNoProgressAndCannotBeStopped) {
  UseConsoleLocalIni();
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  dialog->SetStopping(true);
  ServeFile("big.bin", std::string(200000, 'x'));
  EXPECT_TRUE(dialog->DownloadFile("http://server/big.bin", "big.bin", ""));
  EXPECT_EQ(dialog->Form().ProgressMax("ProgressBar"), 100);
  EXPECT_EQ(dialog->Form().ProgressPosition("ProgressBar"), 0);
  // No size line is logged in a non-visual run.
  for (const std::string& line : Log(*dialog)) EXPECT_THAT(line, ::testing::Not(HasSubstr("Bytes.")));
  EXPECT_EQ(fakes.files.Content("/program/big.bin")->size(), 200000u);
}

// The Stop click is queued to happen during the 500000-byte download; the step then throws the
// socket error text, marks the stop and cancel flags, keeps the old file and removes the scratch
// file.
TEST_F(DownloadStepTest, StopPressedDuringADownloadCancelsIt) {
  auto dialog = VisualDialog();
  fakes.files.AddFile("/program/big.bin", "old");
  ServeFile("big.bin", std::string(500000, 'x'));
  view.QueueClick("StopBitBtn");
  EXPECT_THAT([&] { dialog->DownloadFile("http://server/big.bin", "big.bin", ""); },
              ThrowsMessage<Exception>(HasSubstr("Synapse TCP/IP Socket error 10053")));
  EXPECT_TRUE(dialog->FStopping);
  EXPECT_TRUE(dialog->HTTPFileDownloader()->CancelDownload);
  EXPECT_EQ(fakes.files.Content("/program/big.bin"), "old");
  EXPECT_FALSE(fakes.files.FileExists("/program/Temp"));
}

TEST_F(DownloadStepTest, ErrorMessageNamesTheProgramAndTheServerPath) {
  auto dialog = VisualDialog();
  fakes.http.SetResponse("http://server/x.exe", testing::FakeHttpResponse::Status(404, "Not Found", "gone"));
  EXPECT_THAT(
      [&] { dialog->DownloadFile("http://server/x.exe", "x.exe", ""); },
      ThrowsMessage<Exception>(StartsWith("updater is having trouble communicating with the update web site at "
                                          "http://server/\rPlease verify you have an active internet connection and "
                                          "that this application is allowed through your firewall.  The specific error "
                                          "message is: Unable to get file at location: \"http://server/x.exe\"\r")));
  EXPECT_FALSE(fakes.files.FileExists("/program/x.exe"));
  EXPECT_FALSE(Contains(Shown(*dialog), "Successfully downloaded x.exe"));
}

// A timed-out request gets the fixed no-connection text in place of the server's error.
TEST_F(DownloadStepTest, TimeOutGetsTheNoConnectionText) {
  auto dialog = VisualDialog();
  fakes.http.SetResponse("http://server/x.exe", testing::FakeHttpResponse::TimedOut());
  EXPECT_THAT(
      [&] { dialog->DownloadFile("http://server/x.exe", "x.exe", ""); },
      ThrowsMessage<Exception>(HasSubstr("The specific error message is: No connection to internet.  A firewall may be "
                                         "preventing connection to the internet from this application.")));
}

// The upper-case entry replaces "Setup.exe" under the name already on disk and keeps its
// executable flag, so no second file appears beside it.
TEST_F(DownloadStepTest, AnEntryInAnotherLetterCaseReplacesTheFileUnderItsName) {
  auto dialog = VisualDialog();
  fakes.files.AddFile("/program/Setup.exe", "old");
  fakes.files.MakeExecutable("/program/Setup.exe");
  ServeFile("SETUP.EXE", "new");
  EXPECT_TRUE(dialog->DownloadFile("http://server/SETUP.EXE", "SETUP.EXE", ""));
  // The run's record of its scratch files stays until the run ends.
  EXPECT_EQ(fakes.files.FileNames(), (std::vector<std::string>{"/program/Setup.exe", "/program/updater.scratch",
                                                               "/program/updater_Local.ini"}));
  EXPECT_EQ(fakes.files.Content("/program/Setup.exe"), "new");
  EXPECT_TRUE(fakes.files.IsExecutable("/program/Setup.exe"));
}

// Three ways placing the file can fail: the existing file refuses writes, a folder has the
// target's name, or the target "TEMP" matches the scratch file "/program/Temp" despite the
// different letter case.
TEST_F(DownloadStepTest, AFileThatCannotBePlacedFailsTheStep) {
  struct Case {
    const char* what;
    const char* target;
    std::function<void()> arrange;
    const char* message;
  };
  const Case cases[] = {
      {"in use", "busy.exe",
       [&] {
         fakes.files.AddFile("/program/busy.exe", "old");
         fakes.files.FailWritesTo("/program/busy.exe");
       },
       "Cannot replace /program/busy.exe: Permission denied"},
      {"a folder at the name", "tools", [&] { fakes.files.AddDirectory("/program/tools"); },
       "Cannot replace /program/tools: Is a directory"},
      {"the scratch file's name", "TEMP", [] {},
       "Cannot replace /program/Temp: the name is the download's scratch file"},
  };
  for (const Case& c : cases) {
    // Each case gets a new dialog but shares the same fakes, so what one case arranges stays in
    // place for the next.
    auto dialog = VisualDialog();
    c.arrange();
    ServeFile(c.target, "new");
    // The step's every error has the form of a download's.
    EXPECT_THAT([&] { dialog->DownloadFile(std::string("http://server/") + c.target, c.target, ""); },
                ThrowsMessage<Exception>(std::string("updater is having trouble communicating with the update web "
                                                     "site at http://server/\rPlease verify you have an active "
                                                     "internet connection and that this application is allowed "
                                                     "through your firewall.  The specific error message is: ") +
                                         c.message))
        << c.what;
    EXPECT_FALSE(Contains(Shown(*dialog), std::string("Successfully downloaded ") + c.target)) << c.what;
    EXPECT_FALSE(fakes.files.FileExists("/program/Temp")) << c.what;
  }
  // "busy.exe" was added in the first case only; after the loop it still holds "old", so the
  // failed write left it intact.
  EXPECT_EQ(fakes.files.Content("/program/busy.exe"), "old");
}

}  // namespace
}  // namespace qel::engine_test
