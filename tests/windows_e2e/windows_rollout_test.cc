// Phased roll-out of the Windows program under Wine: the same publishing
// steps as the Linux runs, and a held-back file that a fault server would
// break is never asked for.
#include <string>

#include "testing/net/fault_server.h"
#include "tests/e2e/rollout_steps.h"
#include "tests/windows_e2e/windows_program_fixture.h"

namespace qel::windows_e2e {
namespace {

using WindowsRolloutTest = e2e::RolloutSteps<WindowsProgramTest>;

TEST_F(WindowsRolloutTest, AReleaseHeldBackComesOnceThePublisherRaisesThePercentage) {
  HeldBackUntilThePercentagePassesTheBucket([this] { return RunWindows(); });
}

// Every file this server serves breaks half-way; the only entry is held
// back, so the run never asks for it.
TEST_F(WindowsRolloutTest, AHeldBackFileIsNotFetchedFromAFaultyServer) {
  demo::Offer offer = demo::StandardOffer("", companions_);
  offer.files.resize(1);
  offer.files[0].keys.emplace_back("ROLLOUT", "0");
  net::FaultServer server;
  server.SetScript(net::FaultServer::CutBody(1 << 20, 1000, net::FaultServer::Ending::kReset));
  const std::string configuration = std::string("/") + demo::kProgramName + ".ini";
  server.SetScript(configuration, net::FaultServer::Status(200, "OK", demo::ServerIniText(offer)));
  installation_->WriteLocalIni({"CONSOLE=", "SERVERPATH=" + server.Url("/")});

  const e2e::ProgramRun run = RunWindows();

  EXPECT_EQ(run.result.exit_status, 0) << run.output;
  for (const std::string& request : server.requests()) {
    EXPECT_TRUE(request.starts_with("GET " + configuration + " ")) << request;
  }
  EXPECT_EQ(VersionOf(installation_->Updates(demo::kStarter)), demo::kStarterVersion);
  const std::string report = LastReport();
  EXPECT_NE(report.find(std::string("\r\n") + demo::kStarter + " " + demo::kOfferedStarterVersion +
                        " is held back for this installation (roll-out at 0%)\r\n"),
            std::string::npos)
      << report;
}

}  // namespace
}  // namespace qel::windows_e2e
