// How a run without a window ends, as a script or scheduler sees it: the
// waited installer step and the code it reports, the exit status with the
// error on standard error, the usage text, and the alert's local time in
// the user's format.
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "testing/files/whole_file.h"
#include "tests/e2e/program_fixture.h"
#include "utils/text_utils.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;

class ProgramOutcomeTest : public ProgramTest {
 protected:
  // A shell script as a listed installer: it leaves `code` in its exit-code
  // file and ends with status 0.
  std::string InstallerReporting(const std::string& code) {
    const std::string path = temp_.File("installer-" + code + ".sh");
    files::WriteTextFile(path, "#!/bin/sh\necho " + code + " > \"$QEL_EXIT_CODE_FILE\"\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
};

TEST_F(ProgramOutcomeTest, TheWaitedScriptUpdaterRunsOnceAndItsCode300IsASuccess) {
  const std::string starts = temp_.File("script-updater-starts");
  extra_environment_.emplace_back("QEL_DEMO_START_RECORD", starts);

  const ProgramRun run = Run();
  ASSERT_EQ(run.result.exit_status, 0) << run.output;

  // The start record holds one line per start, so this exact text proves a single start with the
  // "/s" argument.
  EXPECT_EQ(files::ReadWholeFile(starts), "start /s\n") << "one start, waited for, installed at once";
  EXPECT_EQ(VersionOf(installation_->Admin(demo::kInstaller)), demo::kOfferedVersion);
  EXPECT_TRUE(HasLine(LocalIniLines(), "FILE1RAN=TRUE"));
  EXPECT_EQ(Uploads().size(), 1u);
  const std::string report = OnlyAlertReport("SUCCESS");
  EXPECT_NE(report.find("XE10=False"), std::string::npos) << report;
}

TEST_F(ProgramOutcomeTest, AWaitedInstallerThatReportsZeroFailsTheRun) {
  demo::Offer offer = demo::StandardOffer();
  // The second listed file is swapped for a script that writes code 0. Unlike the 300 of the test
  // above, 0 fails the run even though the script itself exits 0.
  offer.files[1].source = InstallerReporting("0");
  demo::PublishAtDefaultLocation(offer, nginx_->root());

  const ProgramRun run = Run();
  EXPECT_EQ(run.result.exit_status, 1) << run.output;

  EXPECT_NE(run.output.find("Installation Ready\nVantrell\u00ae Express was not updated.\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(VersionOf(installation_->Admin(demo::kInstaller)), demo::kInstalledVersion);
  EXPECT_TRUE(HasLine(LocalIniLines(), "FILE1RAN=FALSE"));
  EXPECT_TRUE(Uploads().empty());
  OnlyAlertReport("FAILURE");
}

TEST_F(ProgramOutcomeTest, AMissingLocalNumberEndsWithStatusOneAndTheErrorOnStandardError) {
  // The file keeps only its section header, so the LocalNumber key is absent.
  files::WriteTextFile(installation_->Admin("Client/install.ini"), "[Settings]\r\n");

  const ProgramRun run = Run();
  EXPECT_EQ(run.result.exit_status, 1) << run.output;

  EXPECT_NE(run.output.find("Error: LocalNumber not found in existing Admin\\Client\\install.ini\n"),
            std::string::npos)
      << run.output;
  OnlyAlertReport("FAILURE", "0000");
}

TEST_F(ProgramOutcomeTest, HelpPrintsTheUsageWithTheExitStatusesAndRunsNoUpdate) {
  const files::FileSnapshot before = files::TakeSnapshot(installation_->root());

  // Help ends with status 0 before any work: no file changes, no configuration request and no
  // alert.
  const ProgramRun run = Run({"--help"});
  EXPECT_EQ(run.result.exit_status, 0) << run.output;

  EXPECT_TRUE(run.output.starts_with("Usage: VantrellExpressUpdater [DEBUG] [VISUALDEBUG] [SERVERPATH=<url>]\n"))
      << run.output;
  EXPECT_NE(run.output.find("  1  the run ended on an error"), std::string::npos) << run.output;
  EXPECT_TRUE(files::Compare(before, files::TakeSnapshot(installation_->root())).empty());
  EXPECT_EQ(proxy_->Log().find("VantrellExpressUpdater.ini"), std::string::npos) << "no request was made";
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(ProgramOutcomeTest, TheAlertsLocalTimeIsInTheUsersFormatWithoutAWindow) {
  // A German locale built for this test alone: day.month.year.
  const std::string locales = temp_.File("locales");
  fs::create_directories(locales);
  // Compiles the locale into the test's temporary folder, and LOCPATH makes the C library read it
  // there, so no system-installed German locale is needed.
  processes::ChildProcess localedef({processes::FindOnPath("localedef"), "-i", "de_DE", "-f", "UTF-8",
                                locales + "/de_DE.UTF-8"},
                               processes::CleanEnvironment(), temp_.File("localedef-output"));
  ASSERT_EQ(localedef.Wait(60000).exit_status, 0) << files::ReadWholeFile(temp_.File("localedef-output"));
  extra_environment_.emplace_back("LOCPATH", locales);
  extra_environment_.emplace_back("LC_ALL", "de_DE.UTF-8");
  extra_environment_.emplace_back("LSAN_OPTIONS", LeakSanitizerOptions());

  const ProgramRun run = Run();
  ASSERT_EQ(run.result.exit_status, 0) << run.output;

  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  const std::string local_time = alerts[0].Field("Local_Time");
  // Day first, then month, separated by dots, followed by a 24-hour time with seconds; a
  // slash-separated month-first form would fail to match.
  EXPECT_TRUE(std::regex_match(local_time, std::regex(R"([0-3][0-9]\.[01][0-9]\.20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9])")))
      << local_time;
}

}  // namespace
}  // namespace qel::e2e
