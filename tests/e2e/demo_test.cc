// The README's demo, run as users run it (without a display): it must end
// with status 0 after printing the alert that the support server
// acknowledged and the run's true outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/files/whole_file.h"
#include "testing/net/temp_dir.h"
#include "testing/processes/child_process.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;

// The default of -1 keeps a run that never set its status apart from any real status.
struct DemoRun {
  int exit_status = -1;
  std::string output;
};

// Runs the demo program with the given options and a clean environment, with its output sent to a
// file in a temporary folder. It waits with a limit of 120000 and then returns the status together
// with the file's whole contents.
DemoRun RunDemo(const std::vector<std::string>& options) {
  net::TempDir temp;
  const std::string output_file = temp.File("demo-output.txt");
  std::vector<std::string> argv{QEL_DEMO_PATH};
  argv.insert(argv.end(), options.begin(), options.end());
  processes::ChildProcess demo(argv, processes::CleanEnvironment(), output_file);
  const processes::ChildResult result = demo.Wait(120000);
  return {result.exit_status, files::ReadWholeFile(output_file)};
}

// The installation the demo left, as its output names it; empty when it
// names none.
fs::path InstallationOf(const std::string& output) {
  const std::string marker = "The demo installation stays in ";
  const auto at = output.find(marker);
  if (at == std::string::npos) return {};
  // Takes the rest of the marker's line. If no newline follows, find returns npos, and the
  // resulting oversized count makes substr stop at the end of the output.
  return output.substr(at + marker.size(), output.find('\n', at) - at - marker.size());
}

// The newline on each side means that the sentence has to fill a whole line of the output.
constexpr char kUpdated[] =
    "\nDemo finished: the installation was updated (7.3.0.0 -> 7.4.0.0); its alert was acknowledged.\n";

TEST(DemoRunTest, NonVisualDemoUpdatesItsInstallationAndShowsTheAcknowledgedAlert) {
  const auto [exit_status, output] = RunDemo({"--non-visual"});
  EXPECT_EQ(exit_status, 0) << output;
  EXPECT_NE(output.find("Admin/VTKARUEXP.exe: 7.3.0.0 -> 7.4.0.0"), std::string::npos) << output;
  EXPECT_NE(output.find("Script updater started 1 time\n  start /s\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Status upload received by the support server"), std::string::npos) << output;
  EXPECT_NE(output.find("Alert received by the support server and acknowledged"), std::string::npos) << output;
  EXPECT_NE(output.find("Client_Alert_Sub_Code: SUCCESS"), std::string::npos) << output;
  EXPECT_NE(output.find("Log: "), std::string::npos) << output;
  EXPECT_NE(output.find(kUpdated), std::string::npos) << output;

  const fs::path installation = InstallationOf(output);
  ASSERT_FALSE(installation.empty()) << output;
  EXPECT_TRUE(fs::exists(installation / "Updates/VantrellExpressUpdater.log")) << "the demo runs with DEBUG";
  // The demo's secrets stay in its files and never reach the output.
  const std::string deployment =
      files::ReadWholeFile((installation / "Updates/VantrellExpressUpdater_Deployment.ini").string());
  const auto passphrase_at = deployment.find("CryptoPassphrase=");
  ASSERT_NE(passphrase_at, std::string::npos);
  // "CryptoPassphrase=" is 17 characters long, so the value starts there, and its first 14
  // characters are what must not appear in the output.
  const std::string passphrase = deployment.substr(passphrase_at + 17, 14);
  EXPECT_EQ(output.find(passphrase), std::string::npos) << "the passphrase was printed";
  // Removes the folder that holds the installation, which the demo leaves in place after it ends.
  fs::remove_all(installation.parent_path());
}

TEST(DemoRunTest, SignedDemoVerifiesItsUpdate) {
  // The signed run must fetch the configuration's .sig file, accept MANIFESTVERSION 1 and verify
  // the starter, and it must still end updated.
  const auto [exit_status, output] = RunDemo({"--non-visual", "--signed"});
  EXPECT_EQ(exit_status, 0) << output;
  EXPECT_NE(output.find("Signed:            yes, with "), std::string::npos) << output;
  EXPECT_NE(output.find("GET /updates/vantrellexpress/VantrellExpressUpdater.ini.sig"), std::string::npos) << output;
  EXPECT_NE(output.find("is signed by the deployment's key (MANIFESTVERSION 1)."), std::string::npos) << output;
  EXPECT_NE(output.find("qelUpdaterStarter.exe is verified: "), std::string::npos) << output;
  EXPECT_NE(output.find(kUpdated), std::string::npos) << output;
  const fs::path installation = InstallationOf(output);
  ASSERT_FALSE(installation.empty()) << output;
  fs::remove_all(installation.parent_path());
}

}  // namespace
}  // namespace qel::e2e
