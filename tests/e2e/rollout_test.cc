// Phased roll-out end to end: the publisher stages a release with
// vtx-sign, nginx or a faulty server serves it, and the built program holds
// it back until the percentage passes the installation's bucket.
#include <algorithm>
#include <filesystem>

#include "tests/e2e/rollout_steps.h"
#include "tests/e2e/routed_fault_server.h"

namespace qel::e2e {
namespace {

using RolloutProgramTest = RolloutSteps<ProgramTest>;

TEST_F(RolloutProgramTest, AReleaseHeldBackComesOnceThePublisherRaisesThePercentage) {
  HeldBackUntilThePercentagePassesTheBucket([this] { return Run(); });
}

// A release held back is never asked for: a broken copy on the server
// cannot harm the installations outside the roll-out.
TEST_F(RolloutProgramTest, AHeldBackFileIsNotFetchedFromAFaultyServer) {
  const std::string folder = temp_.File("fault-server");
  demo::Offer offer = demo::StandardOffer("", companions_);
  offer.files[0].keys.emplace_back("ROLLOUT", "0");
  demo::Publish(offer, folder);
  RoutedFaultServer server(folder);
  server.SetFault(std::string("/") + demo::kStarter, RoutedFaultServer::Fault::kResetMidBody);
  installation_->WriteLocalIni({"CONSOLE=", "SERVERPATH=" + server.Url("/")});

  const ProgramRun run = Run({}, Network::kDirect);

  EXPECT_EQ(run.result.exit_status, 0) << run.output;
  const std::vector<std::string> requests = server.Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), std::string("GET /") + demo::kStarter), 0);
  EXPECT_EQ(VersionOf(installation_->Updates(demo::kStarter)), demo::kStarterVersion);
  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion) << "the entries without a roll-out go on";
  const std::string report = OnlyAlertReport("SUCCESS");
  EXPECT_NE(report.find(std::string("\r\n") + demo::kStarter + " " + demo::kOfferedStarterVersion +
                        " is held back for this installation (roll-out at 0%)\r\n"),
            std::string::npos)
      << report;
  ExpectNoScratchFiles();
}

}  // namespace
}  // namespace qel::e2e
