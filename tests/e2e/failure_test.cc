// Runs that go wrong on the way: a configuration without its marker, a
// listed file the server does not have, a download cut by a reset or a
// stalled server, an unsafe file name, a damaged local INI. Each must leave
// the installation sound and report once.
#include <filesystem>
#include <fstream>

#include "testing/files/whole_file.h"
#include "tests/e2e/program_fixture.h"
#include "tests/e2e/routed_fault_server.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;

class ProgramFailureTest : public ProgramTest {
 protected:
  // Takes what the installation holds before the run.
  void Remember() {
    before_ = files::TakeSnapshot(installation_->root());
    local_ini_before_ = files::ReadWholeFile(installation_->LocalIni());
  }
  // A failed run without a window says so: status 1 and the problem
  // on standard error.
  ProgramRun RunAndExpectSound(const std::string& served_folder, Network network = Network::kThroughProxy) {
    Remember();
    const std::size_t alerts_before = Alerts().size();
    ProgramRun run = Run({}, network);
    EXPECT_EQ(run.result.exit_status, 1) << run.output;
    EXPECT_NE(run.output.find("There was a problem updating Vantrell Express."), std::string::npos) << run.output;
    ExpectSoundAfterFailure(before_, local_ini_before_, served_folder, alerts_before);
    return run;
  }
  void ExpectNothingInstalled() const {
    EXPECT_EQ(VersionOf(installation_->Admin(demo::kInstaller)), demo::kInstalledVersion);
    EXPECT_TRUE(Uploads().empty());
  }

  files::FileSnapshot before_;
  std::string local_ini_before_;
};

// An offer whose first entry is the updater starter, padded so that its
// download takes many blocks, followed by the script updater.
demo::Offer LargeStarterOffer(const std::string& folder) {
  demo::Offer offer = demo::StandardOffer();
  demo::Publish(offer, folder);
  std::ofstream padded(folder + "/" + demo::kStarter, std::ios::binary | std::ios::app);
  padded << std::string(4 << 20, 'x');
  offer.files[0].source.clear();  // published above
  return offer;
}

TEST_F(ProgramFailureTest, ConfigurationWithoutItsMarkerIsFetchedAgainFromTheDefaultLocation) {
  // A location in the middle of being updated: its files are there, its
  // configuration is not complete yet.
  demo::Offer half_written = demo::StandardOffer();
  half_written.marker = false;
  demo::Publish(half_written, Served("/staging"));
  installation_->WriteLocalIni({"CONSOLE=", "SERVERPATH=" + HttpUrl("/staging/")});

  const ProgramRun run = Run();
  // Installed from the default location; the refused location is the red
  // line that makes the run's status 1, on standard error.
  EXPECT_EQ(run.result.exit_status, 1) << run.output;
  EXPECT_NE(run.output.find("Connected to server - configuration file was not found or is incorrect. - Will attempt "
                            "to connect to the default server location.\n"),
            std::string::npos)
      << run.output;

  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  ExpectNoScratchFiles();
  const std::string report = OnlyAlertReport("SUCCESS");
  EXPECT_NE(report.find("Connected to server - configuration file was not found or is incorrect. - Will attempt to "
                        "connect to the default server location."),
            std::string::npos)
      << report;
  const std::string proxy_log = proxy_->Log();
  EXPECT_NE(proxy_log.find("/staging/VantrellExpressUpdater.ini"), std::string::npos) << proxy_log;
  EXPECT_NE(proxy_log.find("/updates/VantrellExpress/VantrellExpressUpdater.ini"), std::string::npos) << proxy_log;
  // The configuration from the default location does not move the
  // installation's own server path.
  EXPECT_TRUE(HasLine(LocalIniLines(), "SERVERPATH=" + HttpUrl("/staging/")));
}

TEST_F(ProgramFailureTest, ListedFileMissingOnTheServer) {
  demo::Offer offer = demo::StandardOffer();
  offer.files.insert(offer.files.begin() + 1, demo::OfferedFile{"VantrellExpressHelp.exe", "", "1.0.0.0", {}});
  // The script updater moved to entry 2; entry 1 names no installer file.
  demo::PublishAtDefaultLocation(offer, nginx_->root());

  RunAndExpectSound(Served(demo::kLowerCaseServerFolder));

  ExpectNothingInstalled();
  EXPECT_FALSE(fs::exists(installation_->Updates("VantrellExpressHelp.exe")));
  EXPECT_FALSE(fs::exists(installation_->Updates(demo::kScriptUpdater))) << "the loop ends at the failure";
  // Recorded before the loop began.
  EXPECT_EQ(InstallSetting("Local_Num"), "42");
  EXPECT_EQ(InstallSetting("Old_File_Version"), demo::kInstalledVersion);
  const std::string report = OnlyAlertReport("FAILURE");
  EXPECT_NE(report.find("*** FAILURE DETECTED IN UpdateNow (UpdateStatus/ErrorUpdating) ***"), std::string::npos)
      << report;
  EXPECT_NE(report.find("404"), std::string::npos) << report;
}

TEST_F(ProgramFailureTest, ConnectionResetInTheMiddleOfADownload) {
  const std::string folder = temp_.File("fault-server");
  LargeStarterOffer(folder);
  RoutedFaultServer server(folder);
  server.SetFault(std::string("/") + demo::kStarter, RoutedFaultServer::Fault::kResetMidBody);
  installation_->WriteLocalIni({"CONSOLE=", "SERVERPATH=" + server.Url("/")});

  RunAndExpectSound(folder, Network::kDirect);

  ExpectNothingInstalled();
  EXPECT_EQ(VersionOf(installation_->Updates(demo::kStarter)), demo::kStarterVersion) << "the old copy stays whole";
  const std::string report = OnlyAlertReport("FAILURE");
  EXPECT_NE(report.find("*** FAILURE DETECTED IN UpdateNow"), std::string::npos) << report;
  EXPECT_NE(report.find("Connection reset by peer"), std::string::npos) << report;
}

TEST_F(ProgramFailureTest, StalledServerTimesOut) {
  deployment_.http_timeout_ms = 1000;
  installation_->WriteDeployment(deployment_);
  const std::string folder = temp_.File("fault-server");
  LargeStarterOffer(folder);
  RoutedFaultServer server(folder);
  server.SetFault(std::string("/") + demo::kStarter, RoutedFaultServer::Fault::kStallMidBody);
  installation_->WriteLocalIni({"CONSOLE=", "SERVERPATH=" + server.Url("/")});

  const ProgramRun run = RunAndExpectSound(folder, Network::kDirect);

  EXPECT_LT(run.result.seconds, 30) << "the time-out ends the stalled download";
  ExpectNothingInstalled();
  EXPECT_EQ(VersionOf(installation_->Updates(demo::kStarter)), demo::kStarterVersion);
  const std::string report = OnlyAlertReport("FAILURE");
  // The time-out (socket error 10060) as the downloader words it.
  EXPECT_NE(report.find("No connection to internet.  A firewall may be preventing connection to the internet from "
                        "this application."),
            std::string::npos)
      << report;
}

TEST_F(ProgramFailureTest, UnsafeFileNamesInTheConfigurationAreRefused) {
  for (const std::string name : {"../Admin/VTKARUEXP.exe", "..\\evil.exe", "/tmp/evil.exe"}) {
    SCOPED_TRACE(name);
    demo::Offer offer = demo::StandardOffer();
    offer.files[0] = demo::OfferedFile{name, "", "9.9.9.9", {}};
    demo::PublishAtDefaultLocation(offer, nginx_->root());
    // Should the program follow the name, this is what it would get.
    files::WriteTextFile(Served("/updates/evil.exe"), "not a program");
    files::WriteTextFile(Served("/updates/Admin/VTKARUEXP.exe"), "not a program");
    const auto alerts_before = Alerts().size();

    RunAndExpectSound(Served(demo::kLowerCaseServerFolder));

    ExpectNothingInstalled();
    EXPECT_FALSE(fs::exists(installation_->root() + "/evil.exe"));
    EXPECT_FALSE(fs::exists("/tmp/evil.exe"));
    const auto alerts = Alerts();
    ASSERT_EQ(alerts.size(), alerts_before + 1);
    EXPECT_EQ(alerts.back().Field("Client_Alert_Sub_Code"), "FAILURE");
    EXPECT_NE(alerts.back().Field("Client_Alert_Data").find("Unsafe file name in Server Ini: " + name),
              std::string::npos)
        << alerts.back().Field("Client_Alert_Data");
  }
}

TEST_F(ProgramFailureTest, DamagedLocalIniDoesNotStopTheUpdate) {
  // What a crash in the middle of a write can leave: a line cut short and
  // a tail of zero bytes.
  files::WriteTextFile(installation_->LocalIni(), std::string("CONSOLE=\r\nFILE1RAN=TR") + std::string(64, '\0'));

  const ProgramRun run = Run();
  ASSERT_EQ(run.result.exit_status, 0) << run.output;

  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  ExpectNoScratchFiles();
  const std::string saved = files::ReadWholeFile(installation_->LocalIni());
  EXPECT_TRUE(saved.ends_with("\r\n")) << "saved whole";
  const auto lines = LocalIniLines();
  EXPECT_TRUE(HasLine(lines, "CONSOLE="));
  EXPECT_TRUE(HasLine(lines, "FILE1RAN=TRUE"));
  OnlyAlertReport("SUCCESS");
}

}  // namespace
}  // namespace qel::e2e
