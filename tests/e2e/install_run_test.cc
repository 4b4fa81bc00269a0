// Runs that update an installation: the first install, a run that finds
// everything current, and a run steered from the command line.
#include <filesystem>
#include <regex>

#include "testing/files/whole_file.h"
#include "tests/e2e/program_fixture.h"
#include "utils/text_utils.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;
using demo::kInstalledVersion;
using demo::kOfferedStarterVersion;
using demo::kOfferedVersion;

class ProgramInstallTest : public ProgramTest {
 protected:
  // Checks the three versions that the standard offer raises: the installed program's version, and
  // the file versions of the script updater and the starter in the updates folder, where the
  // starter has its own offered version constant rather than kOfferedVersion.
  void ExpectInstalled() const {
    EXPECT_EQ(InstalledVersion(), kOfferedVersion);
    EXPECT_EQ(VersionOf(installation_->Updates(demo::kScriptUpdater)), kOfferedVersion);
    EXPECT_EQ(VersionOf(installation_->Updates(demo::kStarter)), kOfferedStarterVersion);
  }
};

// Runs with no arguments against the standard offer at the default location; the proxy log at the
// end shows that its requests went through the system proxy.
TEST_F(ProgramInstallTest, FirstRunInstallsTheOfferedVersionAndReportsIt) {
  const ProgramRun run = Run();
  ASSERT_EQ(run.result.exit_status, 0) << run.output;

  ExpectInstalled();
  ExpectNoScratchFiles();
  EXPECT_FALSE(fs::exists(installation_->Log())) << "no log file without DEBUG";

  const auto local_ini = LocalIniLines();
  EXPECT_TRUE(HasLine(local_ini, "CONSOLE=")) << "the local INI keeps its lines";
  EXPECT_TRUE(HasLine(local_ini, "FILE0RAN=FALSE")) << "downloaded, never run";
  EXPECT_TRUE(HasLine(local_ini, "FILE1RAN=TRUE")) << "the script updater ran";
  // The whole file must end in CRLF, so the rewritten local INI keeps CRLF line endings down to
  // its last line.
  EXPECT_TRUE(files::ReadWholeFile(installation_->LocalIni()).ends_with("\r\n"));

  // Compared as paths, so a doubled separator does not count, but the trailing one does: the
  // setting must name the root with a trailing slash.
  EXPECT_EQ(fs::path(InstallSetting("VantrellRoot")), fs::path(installation_->root() + "/"));
  EXPECT_EQ(InstallSetting("Network_Install"), "1");
  // The same local number reaches the status upload padded to four digits: 42 here, "0042" in the
  // upload's LocalNum field.
  EXPECT_EQ(InstallSetting("Local_Num"), "42");
  // The version found before this run; after a second run the test below expects kOfferedVersion
  // here, so the setting follows the version present at each start.
  EXPECT_EQ(InstallSetting("Old_File_Version"), kInstalledVersion);
  EXPECT_EQ(InstallSetting("Update_Ready"), "1");
  EXPECT_EQ(InstallSetting("Installer_Message"), "Installation Ready");
  EXPECT_NE(InstallSetting("Applocation").find(demo::kInstaller), std::string::npos);

  const auto uploads = Uploads();
  // Exactly one status upload, and it carries both the old and the new version.
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].Field("CurrentVer"), kOfferedVersion);
  EXPECT_EQ(uploads[0].Field("PastVer"), kInstalledVersion);
  EXPECT_EQ(uploads[0].Field("LocalNum"), "0042");
  EXPECT_EQ(uploads[0].Field("ProgCode"), "VT EXPRESS");
  EXPECT_EQ(uploads[0].Field("UnionCode"), "KARU");
  EXPECT_EQ(uploads[0].Field("ActionCode"), "SCRIPT_UPDATER");

  // The installer step sends the run's alert, before the loop has ended.
  const std::string report = OnlyAlertReport("SUCCESS");
  EXPECT_NE(report.find("Vantrell\u00ae Express is now updated to version " + std::string(kOfferedVersion) + "."),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Uploaded current version status."), std::string::npos) << report;

  const std::string proxy_log = proxy_->Log();
  EXPECT_NE(proxy_log.find("VantrellExpressUpdater.ini"), std::string::npos) << "through the system proxy:\n"
                                                                              << proxy_log;
  EXPECT_NE(proxy_log.find("/scripts/qelisapi.dll/alert"), std::string::npos) << proxy_log;
}

TEST_F(ProgramInstallTest, SecondRunFindsEverythingCurrentAndChangesNoFile) {
  ASSERT_EQ(Run().result.exit_status, 0);
  ExpectInstalled();
  // Snapshots of the updates and admin folders after the first run, the baseline for the second
  // run that should change nothing.
  const files::FileSnapshot installed = files::TakeSnapshot(installation_->Updates());
  const files::FileSnapshot admin = files::TakeSnapshot(installation_->Admin());
  const auto first_alerts = Alerts().size();

  const ProgramRun second = Run();
  ASSERT_EQ(second.result.exit_status, 0) << second.output;

  // Compare yields one entry per changed file, by name; only the two INI files may be rewritten,
  // and every other file must stay as it was.
  for (const auto& change : files::Compare(installed, files::TakeSnapshot(installation_->Updates()))) {
    EXPECT_TRUE(change.path == "VantrellExpressUpdater_Local.ini" || change.path == "VantrellExpressUpdaterParams.ini")
        << change.path << " changed in a run with nothing to do";
  }
  EXPECT_TRUE(files::Compare(admin, files::TakeSnapshot(installation_->Admin())).empty());
  EXPECT_EQ(InstallSetting("Old_File_Version"), kOfferedVersion);
  EXPECT_TRUE(HasLine(LocalIniLines(), "FILE1RAN=TRUE"));
  // The total stays at one across both runs: a run that installs nothing sends no status upload.
  EXPECT_EQ(Uploads().size(), 1u) << "no second status upload";

  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), first_alerts + 1) << "one alert per run";
  const auto& alert = alerts.back();
  EXPECT_TRUE(alert.valid);
  // Nothing was updated, so the run does not report success.
  EXPECT_EQ(alert.Field("Client_Alert_Sub_Code"), "FAILURE");
  const std::string report = alert.Field("Client_Alert_Data");
  EXPECT_NE(report.find("You have the current version of Vantrell\u00ae Express."), std::string::npos) << report;
  EXPECT_NE(report.find("VTX NOT UPDATED"), std::string::npos) << report;
  // "\n*** " opens a failure banner, like the server INI failure in the limits tests, so this
  // FAILURE sub-code reports "not updated" rather than an error.
  EXPECT_EQ(report.find("\n*** "), std::string::npos) << "no failure banner:\n" << report;
}

TEST_F(ProgramInstallTest, DebugAndServerPathOnTheCommandLine) {
  // Only the command line names this folder; the default location offers
  // nothing.
  fs::remove_all(Served("/updates"));
  demo::Publish(demo::StandardOffer(), Served("/elsewhere"));

  // The URL ends in "/", and the log lines below show file names appended to it directly, e.g.
  // HttpUrl("/elsewhere/") + "VantrellExpressUpdater.ini".
  const ProgramRun run = Run({"DEBUG", "SERVERPATH=" + HttpUrl("/elsewhere/")});
  ASSERT_EQ(run.result.exit_status, 0) << run.output;
  ExpectInstalled();

  const std::string log = files::ReadWholeFile(installation_->Log());
  ASSERT_FALSE(log.empty()) << "DEBUG writes the log file";
  const auto lines = SplitLines(log);
  EXPECT_TRUE(log.ends_with("\r\n"));
  // Every entry starts with the date and time, a colon and two blanks.
  const std::regex entry(R"(^[0-9][0-9/.-]* .*[0-9](?: ?[AP]M)?:  .*)");
  EXPECT_TRUE(std::regex_match(lines.front(), entry)) << lines.front();
  EXPECT_NE(log.find("Loaded Params as DEBUG"), std::string::npos) << log;
  EXPECT_NE(log.find("Download Source = " + HttpUrl("/elsewhere/VantrellExpressUpdater.ini")), std::string::npos)
      << log;
  EXPECT_NE(log.find("Download Source = " + HttpUrl("/elsewhere/") + demo::kScriptUpdater), std::string::npos)
      << log;
  EXPECT_NE(log.find("VTX UPDATED"), std::string::npos) << log;

  // The command line's server path is not remembered.
  for (const auto& line : LocalIniLines()) EXPECT_FALSE(line.starts_with("SERVERPATH")) << line;
  OnlyAlertReport("SUCCESS");
}

}  // namespace
}  // namespace qel::e2e
