// The README's demo, run as users run it (without a display): it must end
// with status 0 after printing the alert that the support server
// acknowledged and the run's true outcome.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/demo/child_process.h"
#include "testing/demo/file_snapshot.h"
#include "testing/net/temp_dir.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;

TEST(DemoRunTest, NonVisualDemoUpdatesItsInstallationAndShowsTheAcknowledgedAlert) {
  net::TempDir temp;
  const std::string output_file = temp.File("demo-output.txt");
  demo::ChildProcess demo({QEL_DEMO_PATH, "--non-visual"}, demo::CleanEnvironment(), output_file);
  const demo::ChildResult result = demo.Wait(120000);
  const std::string output = demo::ReadWholeFile(output_file);

  EXPECT_EQ(result.exit_status, 0) << output;
  EXPECT_NE(output.find("Admin/VTKARUEXP.exe: 7.3.0.0 -> 7.4.0.0"), std::string::npos) << output;
  EXPECT_NE(output.find("Script updater started 1 time\n  start /s\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Status upload received by the support server"), std::string::npos) << output;
  EXPECT_NE(output.find("Alert received by the support server and acknowledged"), std::string::npos) << output;
  EXPECT_NE(output.find("Client_Alert_Sub_Code: SUCCESS"), std::string::npos) << output;
  EXPECT_NE(output.find("Log: "), std::string::npos) << output;
  EXPECT_NE(output.find("\nDemo finished: the installation was updated (7.3.0.0 -> 7.4.0.0); its alert was "
                        "acknowledged.\n"),
            std::string::npos)
      << output;

  const std::string marker = "The demo installation stays in ";
  const auto at = output.find(marker);
  ASSERT_NE(at, std::string::npos) << output;
  const fs::path installation = output.substr(at + marker.size(), output.find('\n', at) - at - marker.size());
  EXPECT_TRUE(fs::exists(installation / "Updates/VantrellExpressUpdater.log")) << "the demo runs with DEBUG";
  // The demo's secrets stay in its files and never reach the output.
  const std::string deployment =
      demo::ReadWholeFile((installation / "Updates/VantrellExpressUpdater_Deployment.ini").string());
  const auto passphrase_at = deployment.find("CryptoPassphrase=");
  ASSERT_NE(passphrase_at, std::string::npos);
  const std::string passphrase = deployment.substr(passphrase_at + 17, 14);
  EXPECT_EQ(output.find(passphrase), std::string::npos) << "the passphrase was printed";
  fs::remove_all(installation.parent_path());
}

TEST(DemoRunTest, SignedDemoVerifiesItsUpdate) {
  net::TempDir temp;
  const std::string output_file = temp.File("demo-output.txt");
  demo::ChildProcess demo({QEL_DEMO_PATH, "--non-visual", "--signed"}, demo::CleanEnvironment(), output_file);
  const demo::ChildResult result = demo.Wait(120000);
  const std::string output = demo::ReadWholeFile(output_file);

  EXPECT_EQ(result.exit_status, 0) << output;
  EXPECT_NE(output.find("Signed:            yes, with "), std::string::npos) << output;
  EXPECT_NE(output.find("GET /updates/vantrellexpress/VantrellExpressUpdater.ini.sig"), std::string::npos) << output;
  EXPECT_NE(output.find("is signed by the deployment's key (MANIFESTVERSION 1)."), std::string::npos) << output;
  EXPECT_NE(output.find("\nDemo finished: the installation was updated (7.3.0.0 -> 7.4.0.0); its alert was "
                        "acknowledged.\n"),
            std::string::npos)
      << output;
  const std::string marker = "The demo installation stays in ";
  const auto at = output.find(marker);
  ASSERT_NE(at, std::string::npos) << output;
  fs::remove_all(fs::path(output.substr(at + marker.size(), output.find('\n', at) - at - marker.size())).parent_path());
}

}  // namespace
}  // namespace qel::e2e
