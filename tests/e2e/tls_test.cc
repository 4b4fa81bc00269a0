// The TLS library files beside the program switch every request to the
// update server to https; the server's certificate must be trusted.
#include <filesystem>

#include "testing/files/whole_file.h"
#include "tests/e2e/program_fixture.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;

class ProgramTlsTest : public ProgramTest {
 protected:
  ProgramTlsTest() { UseHttpsThroughTheLibraryFiles(); }
};

TEST_F(ProgramTlsTest, LibraryFilesBesideTheProgramSwitchTheRunToHttps) {
  const ProgramRun run = Run();
  ASSERT_EQ(run.result.exit_status, 0) << run.output;

  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  ExpectNoScratchFiles();
  const std::string report = OnlyAlertReport("SUCCESS");
  EXPECT_NE(report.find("https://127.0.0.1:" + std::to_string(nginx_->https_port())), std::string::npos) << report;
  // Through the proxy, https travels in CONNECT tunnels.
  const std::string proxy_log = proxy_->Log();
  EXPECT_NE(proxy_log.find("CONNECT"), std::string::npos) << proxy_log;
}

TEST_F(ProgramTlsTest, ServerWithAnUntrustedCertificateIsRefused) {
  deployment_.ca_certificates = certificates_.other_ca_file;
  installation_->WriteDeployment(deployment_);
  const files::FileSnapshot before = files::TakeSnapshot(installation_->root());
  const std::string local_ini = files::ReadWholeFile(installation_->LocalIni());

  const ProgramRun run = Run();
  ASSERT_EQ(run.result.exit_status, 1) << run.output;
  EXPECT_NE(run.output.find("Error: VantrellExpressUpdater is having trouble communicating"), std::string::npos)
      << run.output;

  EXPECT_EQ(VersionOf(installation_->Admin(demo::kInstaller)), demo::kInstalledVersion);
  EXPECT_FALSE(fs::exists(installation_->Updates(demo::kScriptUpdater)));
  ExpectSoundAfterFailure(before, local_ini, Served(demo::kLowerCaseServerFolder));
  EXPECT_TRUE(Uploads().empty());
  EXPECT_FALSE(fs::exists(installation_->InstallSettings())) << "nothing is recorded without a configuration";
  // The run failed before it recorded the local number.
  const std::string report = OnlyAlertReport("FAILURE", "0000");
  EXPECT_NE(report.find("*** FAILURE DOWNLOADING/LOADING SERVER INI ***"), std::string::npos) << report;
  EXPECT_NE(report.find("is having trouble communicating with the update web site"), std::string::npos) << report;
}

}  // namespace
}  // namespace qel::e2e
