#pragma once

// The resumed-download runs, shared by the Linux program's tests and the
// Windows program's: a 64 MiB listed file behind a relay that cuts nginx's
// answers, and what must hold once the runs are over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "testing/files/whole_file.h"
#include "testing/net/cutting_relay.h"
#include "tests/e2e/program_fixture.h"

namespace qel::e2e {

inline constexpr std::uint64_t kResumedFileSize = 64ull << 20;
inline constexpr std::uint64_t kThirtyPercent = kResumedFileSize * 3 / 10;

struct ResumeCase {
  const char* name;
  // Lines added to the deployment settings.
  std::vector<std::string> deployment;
  std::vector<net::CuttingRelay::Cut> cuts;
  // The exit status of each run, in order.
  std::vector<int> runs;
  // Where each request after the first continues: the relay counts each
  // answer's head (a few hundred bytes) too, so a cut falls a little before
  // 30% and 60% of the file.
  std::vector<std::uint64_t> resumed_near;
};

inline void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.name; }

// The cases both programs run.
inline std::vector<ResumeCase> ResumeCases() {
  using Ending = net::CuttingRelay::Ending;
  return {{"ResetAt30AndClosedAt60InOneRun",
           {},
           {{kThirtyPercent, Ending::kReset}, {kThirtyPercent, Ending::kClose}},
           {0},
           {kThirtyPercent, 2 * kThirtyPercent}},
          {"ResetAt30And60ThenTheNextRunEndsIt",
           {"DownloadAttempts=2"},
           {{kThirtyPercent, Ending::kReset}, {kThirtyPercent, Ending::kReset}},
           {1, 0},
           {kThirtyPercent, 2 * kThirtyPercent}},
          {"ClosedAt30InOneRunAndAt60InTheNext",
           {"DownloadAttempts=1"},
           {{kThirtyPercent, Ending::kClose}, {kThirtyPercent, Ending::kClose}},
           {1, 1, 0},
           {kThirtyPercent, 2 * kThirtyPercent}},
          {"StalledAt30UnderTheSpeedFloor",
           {"MinBytesPerSecond=1024", "LowSpeedWindowMs=2000"},
           {{kThirtyPercent, Ending::kStall}},
           {0},
           {kThirtyPercent}}};
}

inline std::string ResumeCaseName(const ::testing::TestParamInfo<ResumeCase>& info) { return info.param.name; }

template <typename ProgramFixture>
class ResumeSteps : public ProgramFixture, public ::testing::WithParamInterface<ResumeCase> {
 protected:
  // Runs the case: `run(expected_status)` runs the program once, for a run
  // that is to end with that status.
  void CutFileArrivesWhole(const std::function<ProgramRun(int expected_status)>& run) {
    const ResumeCase& c = this->GetParam();
    PublishLargeStarter();
    AddDeploymentLines(c.deployment);
    net::CuttingRelay relay(this->nginx_->http_port(), std::string("/resume/") + demo::kStarter, c.cuts);
    this->installation_->WriteLocalIni({"CONSOLE=", "SERVERPATH=" + relay.Url("/resume/")});

    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      const ProgramRun done = run(c.runs[i]);
      EXPECT_EQ(done.result.exit_status, c.runs[i]) << "run " << i + 1 << ":\n" << done.output;
    }

    const std::string served = this->Served("/resume/") + std::string(demo::kStarter);
    EXPECT_TRUE(files::ReadWholeFile(this->installation_->Updates(demo::kStarter)) == files::ReadWholeFile(served))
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
    std::cout << c.name << ": " << sent << " bytes sent for a file of " << kResumedFileSize << " ("
              << static_cast<double>(sent) / static_cast<double>(kResumedFileSize) << " times)\n";
    EXPECT_LE(sent, kResumedFileSize * 11 / 10);
    const std::string log = files::ReadWholeFile(this->installation_->Log());
    EXPECT_NE(log.find("Resuming qelUpdaterStarter.exe at "), std::string::npos);
    this->ExpectNoScratchFiles();
    EXPECT_FALSE(std::filesystem::exists(this->installation_->Updates("Temp0.partial")));
    EXPECT_FALSE(std::filesystem::exists(this->installation_->Updates("Temp0.partial.ini")));
  }

 private:
  // The offer with its updater starter padded to 64 MiB by a pattern that
  // shows misplaced bytes, in nginx's /resume/.
  void PublishLargeStarter() {
    demo::Publish(demo::StandardOffer("", this->companions_), this->Served("/resume"));
    const std::string starter = this->Served("/resume/") + demo::kStarter;
    const std::uint64_t size = std::filesystem::file_size(starter);
    std::ofstream padded(starter, std::ios::binary | std::ios::app);
    std::string block(1 << 20, '\0');
    for (std::uint64_t at = size; at < kResumedFileSize; at += block.size()) {
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((at + i) * 7 % 251);
      padded.write(block.data(),
                   static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), kResumedFileSize - at)));
    }
  }
  void AddDeploymentLines(const std::vector<std::string>& lines) {
    std::ofstream deployment(this->installation_->Updates("VantrellExpressUpdater_Deployment.ini"), std::ios::app);
    for (const std::string& line : lines) deployment << line << "\r\n";
  }
};

}  // namespace qel::e2e
