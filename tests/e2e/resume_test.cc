// A large listed file whose transfer is cut, against nginx (which honours
// ranges) behind a relay that cuts its answers: the transfer continues from
// the bytes held, within the run and in the next run.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "testing/files/whole_file.h"
#include "testing/net/cutting_relay.h"
#include "tests/e2e/program_fixture.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;
using Cut = net::CuttingRelay::Cut;
using Ending = net::CuttingRelay::Ending;

constexpr std::uint64_t kFileSize = 64ull << 20;
constexpr std::uint64_t kThirty = kFileSize * 3 / 10;

struct ResumeCase {
  const char* name;
  // Lines added to the deployment settings.
  std::vector<std::string> deployment;
  std::vector<Cut> cuts;
  // The exit status of each run, in order.
  std::vector<int> runs;
  // Where each request after the first continues: the relay counts each
  // answer's head (a few hundred bytes) too, so a cut falls a little before
  // 30% and 60% of the file.
  std::vector<std::uint64_t> resumed_near;
};

void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.name; }

class ResumeTest : public ProgramTest, public ::testing::WithParamInterface<ResumeCase> {
 protected:
  // The offer with its updater starter padded to 64 MiB by a pattern that
  // shows misplaced bytes, in nginx's /resume/.
  void PublishLargeStarter() {
    demo::Offer offer = demo::StandardOffer();
    demo::Publish(offer, Served("/resume"));
    const std::string starter = Served("/resume/") + demo::kStarter;
    const std::uint64_t size = fs::file_size(starter);
    std::ofstream padded(starter, std::ios::binary | std::ios::app);
    std::string block(1 << 20, '\0');
    for (std::uint64_t at = size; at < kFileSize; at += block.size()) {
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((at + i) * 7 % 251);
      padded.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), kFileSize - at)));
    }
  }
  void AddDeploymentLines(const std::vector<std::string>& lines) {
    std::ofstream deployment(installation_->Updates("VantrellExpressUpdater_Deployment.ini"), std::ios::app);
    for (const std::string& line : lines) deployment << line << "\r\n";
  }
};

TEST_P(ResumeTest, TheCutFileArrivesWholeWithLittleMoreThanItsBytesSent) {
  const ResumeCase& c = GetParam();
  PublishLargeStarter();
  AddDeploymentLines(c.deployment);
  net::CuttingRelay relay(nginx_->http_port(), std::string("/resume/") + demo::kStarter, c.cuts);
  installation_->WriteLocalIni({"CONSOLE=", "SERVERPATH=" + relay.Url("/resume/")});

  std::vector<ProgramRun> runs;
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    runs.push_back(Run({"DEBUG"}, Network::kDirect, 120000));
    EXPECT_EQ(runs.back().result.exit_status, c.runs[i]) << "run " << i + 1 << ":\n" << runs.back().output;
  }

  const std::string served = Served("/resume/") + std::string(demo::kStarter);
  EXPECT_TRUE(files::ReadWholeFile(installation_->Updates(demo::kStarter)) == files::ReadWholeFile(served))
      << "the placed file is the server's file";
  const std::vector<std::string> requests = relay.PathRequests();
  ASSERT_EQ(requests.size(), c.resumed_near.size() + 1) << ::testing::PrintToString(requests);
  EXPECT_EQ(requests[0].find("Range:"), std::string::npos);
  for (std::size_t i = 0; i < c.resumed_near.size(); ++i) {
    const std::string& request = requests[i + 1];
    const std::size_t range = request.find("Range: bytes=");
    ASSERT_NE(range, std::string::npos) << request;
    const std::uint64_t from = std::stoull(request.substr(range + 13));
    EXPECT_LE(from, c.resumed_near[i]) << request;
    // A reset drops what was still on its way: up to a socket buffer or two.
    EXPECT_GE(from, c.resumed_near[i] - (1 << 20)) << request;
    EXPECT_NE(request.find("If-Range: \""), std::string::npos) << request;
  }
  const std::uint64_t sent = relay.BytesSentForPath();
  std::cout << c.name << ": " << sent << " bytes sent for a file of " << kFileSize << " ("
            << static_cast<double>(sent) / static_cast<double>(kFileSize) << " times)\n";
  EXPECT_LE(sent, kFileSize * 11 / 10);
  const std::string log = files::ReadWholeFile(installation_->Log());
  EXPECT_NE(log.find("Resuming qelUpdaterStarter.exe at "), std::string::npos);
  ExpectNoScratchFiles();
  EXPECT_FALSE(fs::exists(installation_->Updates("Temp0.partial")));
  EXPECT_FALSE(fs::exists(installation_->Updates("Temp0.partial.ini")));
}

INSTANTIATE_TEST_SUITE_P(Cuts, ResumeTest,
                         ::testing::Values(ResumeCase{"ResetAt30AndClosedAt60InOneRun",
                                                      {},
                                                      {{kThirty, Ending::kReset}, {kThirty, Ending::kClose}},
                                                      {0},
                                                      {kThirty, 2 * kThirty}},
                                           ResumeCase{"ResetAt30And60ThenTheNextRunEndsIt",
                                                      {"DownloadAttempts=2"},
                                                      {{kThirty, Ending::kReset}, {kThirty, Ending::kReset}},
                                                      {1, 0},
                                                      {kThirty, 2 * kThirty}},
                                           ResumeCase{"ClosedAt30InOneRunAndAt60InTheNext",
                                                      {"DownloadAttempts=1"},
                                                      {{kThirty, Ending::kClose}, {kThirty, Ending::kClose}},
                                                      {1, 1, 0},
                                                      {kThirty, 2 * kThirty}},
                                           ResumeCase{"StalledAt30UnderTheSpeedFloor",
                                                      {"MinBytesPerSecond=1024", "LowSpeedWindowMs=2000"},
                                                      {{kThirty, Ending::kStall}},
                                                      {0},
                                                      {kThirty}}),
                         [](const ::testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel::e2e
