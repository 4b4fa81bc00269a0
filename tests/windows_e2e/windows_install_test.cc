// The Windows program under Wine updates an installation: the first run
// installs the offered version (the waited script updater's real exit code
// 300 is its success), a second run finds everything current, and a waited
// installer that really exits with 0 fails the run.
#include <filesystem>

#include "tests/windows_e2e/windows_program_fixture.h"

namespace qel::windows_e2e {
namespace {

namespace fs = std::filesystem;
using demo::kInstalledVersion;
using demo::kOfferedStarterVersion;
using demo::kOfferedVersion;
using e2e::HasLine;

class WindowsInstallTest : public WindowsProgramTest {};

TEST_F(WindowsInstallTest, FirstRunInstallsTheOfferedVersionAndASecondRunFindsEverythingCurrent) {
  // RunWindows runs the program with the fixture's setup unchanged. The ASSERT stops the test on a
  // failed run, so the checks below never judge an installation that was not updated.
  const e2e::ProgramRun run = RunWindows();
  ASSERT_EQ(run.result.exit_status, 0) << run.output;

  EXPECT_EQ(InstalledVersion(), kOfferedVersion);
  // The script updater and the starter land in Updates with their own versions. The starter's
  // version differs from the product's, which is why it is checked against kOfferedStarterVersion.
  EXPECT_EQ(VersionOf(installation_->Updates(demo::kScriptUpdater)), kOfferedVersion);
  EXPECT_EQ(VersionOf(installation_->Updates(demo::kStarter)), kOfferedStarterVersion);
  ExpectNoScratchFiles();
  // FILEn in the local INI follows the offer's file order. FILE1 is offer.files[1], the script
  // updater, as the second test shows by swapping that entry and expecting FILE1RAN=FALSE.
  const auto local_ini = LocalIniLines();
  EXPECT_TRUE(HasLine(local_ini, "CONSOLE=")) << "the local INI keeps its lines";
  EXPECT_TRUE(HasLine(local_ini, "FILE0RAN=FALSE")) << "downloaded, never run";
  EXPECT_TRUE(HasLine(local_ini, "FILE1RAN=TRUE")) << "the script updater ran and exited with 300";
  // The installation root is written as a Windows path with a trailing backslash added.
  EXPECT_EQ(InstallSetting("VantrellRoot"), WindowsPath(installation_->root()) + "\\");
  EXPECT_EQ(InstallSetting("Old_File_Version"), kInstalledVersion);
  EXPECT_EQ(InstallSetting("Applocation"), WindowsPath(installation_->Admin(demo::kInstaller)));

  // Exactly one status upload is made, carrying the new version, the old version and the action
  // that ran.
  const auto uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].Field("CurrentVer"), kOfferedVersion);
  EXPECT_EQ(uploads[0].Field("PastVer"), kInstalledVersion);
  EXPECT_EQ(uploads[0].Field("ActionCode"), "SCRIPT_UPDATER");
  const std::string report = OnlyAlertReport("SUCCESS");
  EXPECT_NE(report.find("Express is now updated to version " + std::string(kOfferedVersion) + "."), std::string::npos)
      << report;
  // QEL_PROGRAM_VERSION is a string literal, joined at compile time with the literals beside it.
  EXPECT_NE(report.find("Vantrell Updater Vers=" QEL_PROGRAM_VERSION " "), std::string::npos)
      << "the program's own version, from its version resource:\n"
      << report;
  EXPECT_EQ(proxy_->Log().find("VantrellExpressUpdater.ini"), std::string::npos) << "no proxy is configured:\n"
                                                                                  << proxy_->Log();

  // The snapshot is taken after the first run, so the comparison covers only the second run's
  // changes. Only the two INI files in Updates may differ.
  const files::FileSnapshot installed = files::TakeSnapshot(installation_->root());
  const e2e::ProgramRun second = RunWindows();
  ASSERT_EQ(second.result.exit_status, 0) << second.output;
  for (const auto& change : files::Compare(installed, files::TakeSnapshot(installation_->root()))) {
    EXPECT_TRUE(change.path == "Updates/VantrellExpressUpdater_Local.ini" ||
                change.path == "Updates/VantrellExpressUpdaterParams.ini")
        << change.path << " changed in a run with nothing to do";
  }
  // Old_File_Version now holds the offered version, where after the first run it held
  // kInstalledVersion.
  EXPECT_EQ(InstallSetting("Old_File_Version"), kOfferedVersion);
  EXPECT_EQ(Uploads().size(), 1u) << "no second status upload";
  const auto alerts = Alerts();
  // Alerts accumulate over both runs, so the later one belongs to the second run.
  ASSERT_EQ(alerts.size(), 2u) << "one alert per run";
  EXPECT_TRUE(alerts.back().valid);
  EXPECT_EQ(alerts.back().Field("Client_Alert_Sub_Code"), "FAILURE") << "nothing was updated";
  const std::string second_report = alerts.back().Field("Client_Alert_Data");
  EXPECT_NE(second_report.find("You have the current version of"), std::string::npos) << second_report;
  EXPECT_NE(second_report.find("VTX NOT UPDATED"), std::string::npos) << second_report;
}

TEST_F(WindowsInstallTest, AWaitedInstallerThatExitsWithZeroFailsTheRun) {
  // The installer file stands in for the script updater: it installs
  // nothing and exits with 0.
  demo::Offer offer = demo::StandardOffer("", companions_);
  // Replacing only the source keeps the entry's name and place, so the installer's bytes run where
  // the script updater was waited for.
  offer.files[1].source = companions_.installer;
  demo::PublishAtDefaultLocation(offer, nginx_->root());

  const e2e::ProgramRun run = RunWindows();
  // Status 1 follows from the installer's exit code 0, which is not the updater's success code
  // 300.
  EXPECT_EQ(run.result.exit_status, 1) << run.output;

  // The product's name carries a non-ASCII sign: only the ASCII parts are
  // matched.
  const std::string output = WithUnixLineEnds(run.output);
  // WithUnixLineEnds turns the output's line ends into "\n", so these patterns match whatever line
  // ends the output uses.
  EXPECT_NE(output.find("Installation Ready\nVantrell"), std::string::npos) << run.output;
  EXPECT_NE(output.find(" Express was not updated.\n"), std::string::npos) << run.output;
  // The installer in Admin keeps the version it had before the run.
  EXPECT_EQ(VersionOf(installation_->Admin(demo::kInstaller)), kInstalledVersion);
  EXPECT_TRUE(HasLine(LocalIniLines(), "FILE1RAN=FALSE"));
  // A failed run makes no status upload but still sends one FAILURE alert.
  EXPECT_TRUE(Uploads().empty());
  OnlyAlertReport("FAILURE");
}

}  // namespace
}  // namespace qel::windows_e2e
