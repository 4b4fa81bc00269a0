// A Windows run whose listed file the server does not have: the update
// error's box waits for OK, then the run ends with status 1, leaves the
// installation sound and reports once, as the Linux program does.
#include <filesystem>
#include <string>

#include "testing/files/file_snapshot.h"
#include "testing/files/whole_file.h"
#include "testing/processes/child_process.h"
#include "tests/windows_e2e/windows_program_fixture.h"

namespace qel::windows_e2e {
namespace {

namespace fs = std::filesystem;

class WindowsFailureTest : public WindowsProgramTest {
 protected:
  void SetUp() override {
    if (processes::FindOnPath("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
  }
};

TEST_F(WindowsFailureTest, ListedFileMissingOnTheServer) {
  demo::Offer offer = demo::StandardOffer("", companions_);
  offer.files.insert(offer.files.begin() + 1, demo::OfferedFile{"VantrellExpressHelp.exe", "", "1.0.0.0", {}});
  demo::PublishAtDefaultLocation(offer, nginx_->root());
  const files::FileSnapshot before = files::TakeSnapshot(installation_->root());
  const std::string local_ini = files::ReadWholeFile(installation_->LocalIni());

  const e2e::ProgramRun run = RunThroughTheErrorBox();

  EXPECT_EQ(run.result.exit_status, 1) << run.output;
  EXPECT_FALSE(fs::exists(installation_->Updates("VantrellExpressHelp.exe")));
  EXPECT_FALSE(fs::exists(installation_->Updates(demo::kScriptUpdater))) << "the loop ends at the failure";
  ExpectSoundAfterFailure(before, local_ini, Served(demo::kLowerCaseServerFolder));
  const std::string report = OnlyAlertReport("FAILURE");
  EXPECT_NE(report.find("*** FAILURE DETECTED IN UpdateNow (UpdateStatus/ErrorUpdating) ***"), std::string::npos)
      << report;
  EXPECT_NE(report.find("404"), std::string::npos) << report;
}

}  // namespace
}  // namespace qel::windows_e2e
