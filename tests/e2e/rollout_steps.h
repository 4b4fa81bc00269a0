#pragma once

// The phased roll-out of a release as a publisher runs it: the script
// updater's entry staged with vtx-sign at the default location, and runs of
// the program that wait for the percentage to pass the installation's
// bucket. The Linux and the Windows program go through the same steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "configuration/rollout.h"
#include "testing/demo/demo_installation.h"
#include "testing/files/whole_file.h"
#include "testing/processes/child_process.h"
#include "tests/e2e/program_fixture.h"

namespace qel::e2e {

template <typename ProgramFixture>
class RolloutSteps : public ProgramFixture {
 protected:
  // vtx-sign stage on the configuration at the default location.
  void StageScriptUpdater(int percent) {
    const std::string ini = this->Served(demo::kLowerCaseServerFolder) + demo::kProgramName + ".ini";
    const std::string output = this->temp_.File("vtx-sign.out");
    processes::ChildProcess tool({QEL_BUILD_DIR "/bin/vtx-sign", "stage", ini, demo::kScriptUpdater, "--rollout",
                                  std::to_string(percent)},
                                 processes::CleanEnvironment(), output);
    ASSERT_EQ(tool.Wait(60000).exit_status, 0) << files::ReadWholeFile(output);
  }
  // The installation's identity as its local INI keeps it.
  std::string Identity() const {
    for (const std::string& line : this->LocalIniLines()) {
      if (line.starts_with("INSTALLATIONID=")) return line.substr(15);
    }
    return "";
  }
  static std::string HeldBackLine(int percent) {
    return std::string(demo::kScriptUpdater) + " " + demo::kOfferedVersion +
           " is held back for this installation (roll-out at " + std::to_string(percent) + "%)";
  }
  std::string LastReport() const {
    const auto alerts = this->Alerts();
    return alerts.empty() ? "" : alerts.back().Field("Client_Alert_Data");
  }
  // A held-back run: status 0, the version installed before stays, and the
  // alert's report names the installation and the held-back release.
  void ExpectHeldBack(const ProgramRun& run, int percent) {
    EXPECT_EQ(run.result.exit_status, 0) << run.output;
    EXPECT_EQ(this->VersionOf(this->installation_->Admin(demo::kInstaller)), demo::kInstalledVersion);
    const std::string report = LastReport();
    EXPECT_NE(report.find("\r\nInstallationId=" + Identity() + "\r\n" + HeldBackLine(percent) + "\r\n"),
              std::string::npos)
        << report;
  }

  // The whole roll-out: held back at 0%, still at the installation's own
  // bucket, taken at one more; the identity never changes.
  void HeldBackUntilThePercentagePassesTheBucket(const std::function<ProgramRun()>& run) {
    StageScriptUpdater(0);
    ExpectHeldBack(run(), 0);
    const std::string id = Identity();
    ASSERT_TRUE(configuration::IsInstallationId(id)) << id;
    const int bucket = configuration::Bucket(id, demo::kScriptUpdater, demo::kOfferedVersion);
    if (bucket > 0) {
      StageScriptUpdater(bucket);
      ExpectHeldBack(run(), bucket);
    }
    StageScriptUpdater(bucket + 1);
    const ProgramRun taken = run();
    EXPECT_EQ(taken.result.exit_status, 0) << taken.output;
    EXPECT_EQ(this->InstalledVersion(), demo::kOfferedVersion);
    EXPECT_EQ(LastReport().find("is held back"), std::string::npos) << LastReport();
    EXPECT_EQ(Identity(), id);
  }
};

}  // namespace qel::e2e
