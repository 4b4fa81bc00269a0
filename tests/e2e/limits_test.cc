// The bounds on what servers send, with the built program: a configuration
// over MaxConfigurationBytes is refused and leaves nothing behind, while the
// listed files have no size bound; a server that drips the configuration
// is cut off at RequestDeadlineMs, and one that drips a listed file below
// MinBytesPerSecond over LowSpeedWindowMs; the support server's replies
// are bounded in size and time too.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/files/whole_file.h"
#include "testing/net/fault_server.h"
#include "tests/e2e/program_fixture.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;
using net::FaultServer;

constexpr int kMaxConfigurationBytes = 64 * 1024;
constexpr int kMaxReplyBytes = 4096;
constexpr int kDeadlineMs = 1500;
constexpr int kDripPauseMs = 200;
// Well before the fault server stops feeding a client that never leaves
// (30 s), with room for a slow sanitizer build: a run that took longer was
// not ended by its bound.
constexpr double kMostSecondsOfABoundedRun = 20;
// The time-out as the downloader words it.
constexpr char kNoConnection[] =
    "No connection to internet.  A firewall may be preventing connection to the internet from this application.";

class ProgramLimitsTest : public ProgramTest {
 protected:
  ProgramLimitsTest() {
    deployment_.max_configuration_bytes = kMaxConfigurationBytes;
    deployment_.max_reply_bytes = kMaxReplyBytes;
    deployment_.request_deadline_ms = kDeadlineMs;
    deployment_.min_bytes_per_second = 1024;
    deployment_.low_speed_window_ms = 2000;
    installation_->WriteDeployment(deployment_);
  }

  // A run that must fail in time and leave the installation as it was.
  ProgramRun RunToFailure(Network network) {
    const files::FileSnapshot before = files::TakeSnapshot(installation_->root());
    const std::string local_ini_before = files::ReadWholeFile(installation_->LocalIni());
    ProgramRun run = Run({}, network);
    EXPECT_EQ(run.result.exit_status, 1) << run.output;
    EXPECT_LT(run.result.seconds, kMostSecondsOfABoundedRun) << run.output;
    ExpectSoundAfterFailure(before, local_ini_before, Served(demo::kLowerCaseServerFolder));
    EXPECT_EQ(VersionOf(installation_->Admin(demo::kInstaller)), demo::kInstalledVersion);
    return run;
  }

  // The support server's requests go to `server` from now on.
  void SupportServerAt(const FaultServer& server) {
    deployment_.support_server_base_url = server.Url("");
    installation_->WriteDeployment(deployment_);
  }
};

TEST_F(ProgramLimitsTest, ListedFilesLargerThanTheConfigurationLimitStillDownload) {
  demo::Offer offer = demo::StandardOffer();
  demo::PublishAtDefaultLocation(offer, nginx_->root());
  const std::string served_starter = Served(demo::kLowerCaseServerFolder) + demo::kStarter;
  std::ofstream(served_starter, std::ios::binary | std::ios::app) << std::string(4 * kMaxConfigurationBytes, 'x');

  const ProgramRun run = Run();
  ASSERT_EQ(run.result.exit_status, 0) << run.output;

  EXPECT_EQ(fs::file_size(installation_->Updates(demo::kStarter)), fs::file_size(served_starter));
  EXPECT_EQ(VersionOf(installation_->Updates(demo::kStarter)), demo::kOfferedStarterVersion);
  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  EXPECT_EQ(Uploads().size(), 1u);
  OnlyAlertReport("SUCCESS");
}

TEST_F(ProgramLimitsTest, ConfigurationOverItsLimitIsRefusedAndNothingOfItKept) {
  demo::Offer offer = demo::StandardOffer();
  offer.extra_lines.push_back("NOTES=" + std::string(kMaxConfigurationBytes, 'n'));
  demo::PublishAtDefaultLocation(offer, nginx_->root());

  const ProgramRun run = RunToFailure(Network::kThroughProxy);

  EXPECT_NE(run.output.find("VantrellExpressUpdater.ini\" is longer than the allowed 65536 bytes."),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(installation_->InstallSettings())) << "nothing is recorded without a configuration";
  const std::string report = OnlyAlertReport("FAILURE", "0000");
  EXPECT_NE(report.find("*** FAILURE DOWNLOADING/LOADING SERVER INI ***"), std::string::npos) << report;
  EXPECT_NE(report.find("is longer than the allowed 65536 bytes."), std::string::npos) << report;
}

TEST_F(ProgramLimitsTest, DrippingConfigurationEndsAtTheDeadline) {
  FaultServer server;
  server.SetScript(FaultServer::Drip(kDripPauseMs));
  installation_->WriteLocalIni({"CONSOLE=", "SERVERPATH=" + server.Url("/")});

  RunToFailure(Network::kDirect);

  EXPECT_EQ(server.requests().size(), 1u) << "no second attempt";
  const std::string report = OnlyAlertReport("FAILURE", "0000");
  EXPECT_NE(report.find("*** FAILURE DOWNLOADING/LOADING SERVER INI ***"), std::string::npos) << report;
  EXPECT_NE(report.find(kNoConnection), std::string::npos) << report;
}

TEST_F(ProgramLimitsTest, ListedFileDrippingBelowTheSpeedFloorTimesOut) {
  // The configuration arrives whole; every listed file drips.
  FaultServer server;
  server.SetScript(FaultServer::Drip(kDripPauseMs));
  const std::string configuration = std::string("/") + demo::kProgramName + ".ini";
  server.SetScript(configuration, FaultServer::Status(200, "OK", demo::ServerIniText(demo::StandardOffer())));
  installation_->WriteLocalIni({"CONSOLE=", "SERVERPATH=" + server.Url("/")});

  RunToFailure(Network::kDirect);

  // The configuration, then the listed file once for each of the default
  // three tries: a stall counts as a transfer that ended early.
  const std::vector<std::string> requests = server.requests();
  constexpr std::size_t kTries = 3;
  ASSERT_GT(requests.size(), kTries);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const std::string expected = i + kTries < requests.size() ? configuration : std::string("/") + demo::kStarter;
    EXPECT_TRUE(requests[i].starts_with("GET " + expected + " ")) << i << ": " << requests[i];
  }
  EXPECT_EQ(VersionOf(installation_->Updates(demo::kStarter)), demo::kStarterVersion) << "the old copy stays whole";
  const std::string report = OnlyAlertReport("FAILURE");
  EXPECT_NE(report.find(kNoConnection), std::string::npos) << report;
}

TEST_F(ProgramLimitsTest, EndlessSupportRepliesAreCut) {
  FaultServer support;
  support.SetScript(FaultServer::Endless(std::nullopt));
  SupportServerAt(support);

  // The update itself succeeds; its status upload and then its alert fail.
  const ProgramRun run = Run({}, Network::kDirect);

  EXPECT_EQ(run.result.exit_status, 1) << run.output;
  EXPECT_LT(run.result.seconds, kMostSecondsOfABoundedRun) << run.output;
  const std::vector<std::string> requests = support.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_TRUE(requests[0].starts_with("POST /scripts/qelisapi.dll/runningupload ")) << requests[0];
  EXPECT_TRUE(requests[1].starts_with("POST /scripts/qelisapi.dll/alert ")) << requests[1];
  EXPECT_NE(run.output.find("/scripts/qelisapi.dll/alert\" is longer than the allowed 4096 bytes."), std::string::npos)
      << run.output;
}

TEST_F(ProgramLimitsTest, DrippingAlertReplyEndsAtTheDeadline) {
  FaultServer support;
  support.SetScript(FaultServer::Drip(kDripPauseMs));
  SupportServerAt(support);
  // A listed file the server lacks: the run fails before any status upload.
  demo::Offer offer = demo::StandardOffer();
  offer.files[0].source.clear();
  demo::PublishAtDefaultLocation(offer, nginx_->root());
  fs::remove(Served(demo::kLowerCaseServerFolder) + demo::kStarter);

  const ProgramRun run = RunToFailure(Network::kThroughProxy);

  const std::vector<std::string> requests = support.requests();
  ASSERT_FALSE(requests.empty());
  for (const std::string& request : requests) {
    EXPECT_TRUE(request.starts_with("POST /scripts/qelisapi.dll/alert ")) << request;
  }
  EXPECT_NE(run.output.find("The specific error message is: Synapse TCP/IP Socket error 10060: Connection timed out"),
            std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace qel::e2e
