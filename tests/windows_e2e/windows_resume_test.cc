// The Windows program under Wine continues a large listed file whose
// transfer is cut, against nginx behind a relay that cuts its answers.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "testing/files/whole_file.h"
#include "testing/net/cutting_relay.h"
#include "tests/windows_e2e/windows_program_fixture.h"

namespace qel::windows_e2e {
namespace {

namespace fs = std::filesystem;
using Cut = net::CuttingRelay::Cut;
using Ending = net::CuttingRelay::Ending;

constexpr std::uint64_t kFileSize = 64ull << 20;
constexpr std::uint64_t kThirty = kFileSize * 3 / 10;

struct WindowsResumeCase {
  const char* name;
  std::vector<std::string> deployment;
  std::vector<Cut> cuts;
  std::vector<int> runs;  // the exit status of each run, in order
};

void PrintTo(const WindowsResumeCase& c, std::ostream* out) { *out << c.name; }

class WindowsResumeTest : public WindowsProgramTest, public ::testing::WithParamInterface<WindowsResumeCase> {
 protected:
  // The offer with its updater starter padded to 64 MiB by a pattern that
  // shows misplaced bytes, in nginx's /resume/.
  std::string PublishLargeStarter() {
    demo::Publish(demo::StandardOffer("", companions_), Served("/resume"));
    const std::string starter = Served("/resume/") + demo::kStarter;
    const std::uint64_t size = fs::file_size(starter);
    std::ofstream padded(starter, std::ios::binary | std::ios::app);
    std::string block(1 << 20, '\0');
    for (std::uint64_t at = size; at < kFileSize; at += block.size()) {
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((at + i) * 7 % 251);
      padded.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), kFileSize - at)));
    }
    return starter;
  }
};

TEST_P(WindowsResumeTest, TheCutFileArrivesWholeWithLittleMoreThanItsBytesSent) {
  const WindowsResumeCase& c = GetParam();
  const std::string served = PublishLargeStarter();
  {
    std::ofstream deployment(installation_->Updates("VantrellExpressUpdater_Deployment.ini"), std::ios::app);
    for (const std::string& line : c.deployment) deployment << line << "\r\n";
  }
  net::CuttingRelay relay(nginx_->http_port(), std::string("/resume/") + demo::kStarter, c.cuts);
  installation_->WriteLocalIni({"CONSOLE=", "SERVERPATH=" + relay.Url("/resume/")});

  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    // A run that fails ends in the update error's box, which waits for OK.
    const e2e::ProgramRun run = c.runs[i] == 0 ? RunWindows({"DEBUG"}, 180000) : RunThroughTheErrorBox();
    EXPECT_EQ(run.result.exit_status, c.runs[i]) << "run " << i + 1 << ":\n"
                                                 << run.output << "\nlog:\n"
                                                 << files::ReadWholeFile(installation_->Log());
  }

  EXPECT_TRUE(files::ReadWholeFile(installation_->Updates(demo::kStarter)) == files::ReadWholeFile(served))
      << "the placed file is the server's file";
  const std::vector<std::string> requests = relay.PathRequests();
  ASSERT_EQ(requests.size(), c.cuts.size() + 1) << ::testing::PrintToString(requests);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_NE(requests[i].find("Range: bytes="), std::string::npos) << requests[i];
    EXPECT_NE(requests[i].find("If-Range: \""), std::string::npos) << requests[i];
  }
  const std::uint64_t sent = relay.BytesSentForPath();
  std::cout << c.name << ": " << sent << " bytes sent for a file of " << kFileSize << " ("
            << static_cast<double>(sent) / static_cast<double>(kFileSize) << " times)\n";
  EXPECT_LE(sent, kFileSize * 11 / 10);
  EXPECT_NE(files::ReadWholeFile(installation_->Log()).find("Resuming qelUpdaterStarter.exe at "), std::string::npos);
  ExpectNoScratchFiles();
  EXPECT_FALSE(fs::exists(installation_->Updates("Temp0.partial")));
  EXPECT_FALSE(fs::exists(installation_->Updates("Temp0.partial.ini")));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, WindowsResumeTest,
    ::testing::Values(
        WindowsResumeCase{
            "ResetAt30AndClosedAt60InOneRun", {}, {{kThirty, Ending::kReset}, {kThirty, Ending::kClose}}, {0}},
        WindowsResumeCase{
            "ClosedAt30AndResetAt60InOneRun", {}, {{kThirty, Ending::kClose}, {kThirty, Ending::kReset}}, {0}},
        WindowsResumeCase{"ClosedAt30AndResetAt60InTwoRunsThatFailThenAThirdThatFinishes",
                          {"DownloadAttempts=1"},
                          {{kThirty, Ending::kClose}, {kThirty, Ending::kReset}},
                          {1, 1, 0}}),
    [](const ::testing::TestParamInfo<WindowsResumeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel::windows_e2e
