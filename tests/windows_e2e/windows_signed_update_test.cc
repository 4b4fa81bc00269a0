// The Windows program under Wine with a signed update.
#include <filesystem>

#include "testing/demo/update_publisher.h"
#include "testing/files/whole_file.h"
#include "tests/windows_e2e/windows_program_fixture.h"

namespace qel::windows_e2e {
namespace {

namespace fs = std::filesystem;
using e2e::HasLine;

class WindowsSignedUpdateTest : public WindowsProgramTest {
 protected:
  WindowsSignedUpdateTest() : publisher_(temp_.File("publisher.pem")) {
    deployment_.update_signing_public_key = publisher_.public_key();
    installation_->WriteDeployment(deployment_);
    demo::Offer offer = demo::StandardOffer("", companions_);
    offer.extra_lines.push_back("MANIFESTVERSION=3");
    demo::PublishAtDefaultLocation(offer, nginx_->root());
    publisher_.Sign(Served(demo::kLowerCaseServerFolder));
  }

  demo::UpdatePublisher publisher_;
};

// A changed configuration is refused before anything is fetched (a file
// that fails its check later shows the run's error box, as every update
// error does on Windows); the genuine one installs, and the script updater
// that runs is the file that was checked.
TEST_F(WindowsSignedUpdateTest, ChangedConfigurationIsRefusedAndTheGenuineOneInstalls) {
  const std::string configuration = Served(demo::kLowerCaseServerFolder) + demo::kProgramName + ".ini";
  const std::string genuine = files::ReadWholeFile(configuration);
  std::string changed = genuine;
  changed.replace(changed.find("MANIFESTVERSION=3"), 17, "MANIFESTVERSION=9");
  files::WriteTextFile(configuration, changed);

  const e2e::ProgramRun refused = RunWindows();
  EXPECT_EQ(refused.result.exit_status, 1) << refused.output;
  EXPECT_NE(WithUnixLineEnds(refused.output)
                .find("Connected to server at default location - configuration file signature does not verify: the "
                      "signature is not the deployment key's signature of this configuration file."),
            std::string::npos)
      << refused.output;
  EXPECT_FALSE(fs::exists(installation_->Updates(demo::kScriptUpdater)));
  EXPECT_EQ(VersionOf(installation_->Admin(demo::kInstaller)), demo::kInstalledVersion);
  EXPECT_FALSE(HasLine(LocalIniLines(), "SIGNEDMANIFESTVERSION=9"));
  ExpectNoScratchFiles();

  files::WriteTextFile(configuration, genuine);
  const e2e::ProgramRun run = RunWindows();
  ASSERT_EQ(run.result.exit_status, 0) << run.output;
  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  const auto local_ini = LocalIniLines();
  EXPECT_TRUE(HasLine(local_ini, "SIGNEDMANIFESTVERSION=3"));
  EXPECT_TRUE(HasLine(local_ini, "FILE1RAN=TRUE")) << "the verified script updater ran and exited with 300";
}

}  // namespace
}  // namespace qel::windows_e2e
