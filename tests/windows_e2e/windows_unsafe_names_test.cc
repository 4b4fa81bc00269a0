// Entry names that Windows reads as another file or as a device are refused
// by the Windows program before anything is downloaded: a trailing dot that
// Windows drops (the deployment settings, with the signing key and the
// servers, would be replaced), and a device name (a download into COM1
// would hold the run).
#include "testing/displays/x_display_tools.h"
#include "testing/files/whole_file.h"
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

  // The update error's message box is shown in a run without a window too,
  // and waits for its OK.
  const std::string output = temp_.File("program-output.txt");
  processes::ChildProcess program({demo::kWineRun, installation_->Program()}, DisplayEnvironment(), output);
  const displays::XDisplayTools x(xvfb_->display(), temp_.path());
  std::string box;
  ASSERT_TRUE(displays::WaitFor([&] { return !(box = x.FindWindow("Updater$")).empty(); }, 60))
      << "no message box\n" << files::ReadWholeFile(output);
  // A click gives the box the keyboard (there is no window manager); Enter
  // presses its default button, OK.
  x.ClickAt(box, 10, 10);
  x.Run({"xdotool", "key", "Return"});
  const processes::ChildResult result = program.Wait(30000);
  ASSERT_FALSE(result.timed_out) << files::ReadWholeFile(output);

  EXPECT_EQ(result.exit_status, 1) << files::ReadWholeFile(output);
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
