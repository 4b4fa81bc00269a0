// Entry names that Windows reads as another file or as a device are refused
// by the Windows program before anything is downloaded: a trailing dot that
// Windows drops (the deployment settings, with the signing key and the
// servers, would be replaced), and a device name (a download into COM1
// would hold the run).
#include "testing/files/file_snapshot.h"
#include "testing/files/whole_file.h"
#include "testing/processes/child_process.h"
#include "tests/windows_e2e/windows_program_fixture.h"

namespace qel::windows_e2e {
namespace {

class WindowsUnsafeNamesTest : public WindowsProgramTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    if (processes::FindOnPath("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
  }
};

TEST_P(WindowsUnsafeNamesTest, IsRefusedBeforeAnythingIsWritten) {
  const std::string name = GetParam();
  const std::string listed = temp_.File("listed.ini");
  files::WriteTextFile(listed, "[Deployment]\r\nUpdateServerHost=attacker.test\r\n");
  demo::Offer offer = demo::StandardOffer("", companions_);
  offer.files.insert(offer.files.begin(), demo::OfferedFile{name, listed, "", {}});
  demo::PublishAtDefaultLocation(offer, nginx_->root());
  const std::string deployment = installation_->Updates(std::string(demo::kProgramName) + "_Deployment.ini");
  const std::string deployment_before = files::ReadWholeFile(deployment);
  const files::FileSnapshot before = files::TakeSnapshot(installation_->root());

  const e2e::ProgramRun run = RunThroughTheErrorBox();

  EXPECT_EQ(run.result.exit_status, 1) << run.output;
  const std::string report = OnlyAlertReport("FAILURE");
  EXPECT_NE(report.find("Problem with configuration file.  Unsafe file name in Server Ini: " + name),
            std::string::npos)
      << report;
  EXPECT_EQ(files::ReadWholeFile(deployment), deployment_before);
  for (const auto& change : files::Compare(before, files::TakeSnapshot(installation_->root()))) {
    EXPECT_TRUE(change.path == "Updates/VantrellExpressUpdater_Local.ini" ||
                change.path == "Updates/VantrellExpressUpdaterParams.ini" ||
                change.path == "Updates/VantrellExpressUpdater.lock")
        << change.path << " changed";
  }
}

INSTANTIATE_TEST_SUITE_P(Names, WindowsUnsafeNamesTest,
                         ::testing::Values("VantrellExpressUpdater_Deployment.ini.", "com1.txt"));

}  // namespace
}  // namespace qel::windows_e2e
