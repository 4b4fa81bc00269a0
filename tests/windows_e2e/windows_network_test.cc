// How the Windows program under Wine reaches its servers: the TLS library
// files beside it switch the run to https, trusted through the deployment's
// authority file only; the Internet settings' proxy carries its requests.
#include <filesystem>

#include "testing/files/whole_file.h"
#include "tests/windows_e2e/windows_program_fixture.h"

namespace qel::windows_e2e {
namespace {

namespace fs = std::filesystem;

class WindowsTlsTest : public WindowsProgramTest {
 protected:
  // Every test of this class runs over https: the constructor places the TLS library files beside
  // the program before any test body runs.
  WindowsTlsTest() { UseHttpsThroughTheLibraryFiles(); }
};

TEST_F(WindowsTlsTest, LibraryFilesBesideTheProgramSwitchTheRunToHttpsTrustedThroughTheAuthorityFile) {
  const e2e::ProgramRun run = RunWindows();
  ASSERT_EQ(run.result.exit_status, 0) << run.output;

  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  ExpectNoScratchFiles();
  const std::string report = OnlyAlertReport("SUCCESS");
  EXPECT_NE(report.find("https://127.0.0.1:" + std::to_string(nginx_->https_port())), std::string::npos) << report;
}

TEST_F(WindowsTlsTest, ServerWithAnUntrustedCertificateIsRefused) {
  // The deployment's authority file is pointed at other_ca_file, an authority that this test
  // expects not to vouch for nginx's certificate.
  deployment_.ca_certificates = WindowsPath(certificates_.other_ca_file);
  installation_->WriteDeployment(deployment_);
  // The state before the run is kept so that ExpectSoundAfterFailure can show the refused run
  // changed nothing it should not.
  const files::FileSnapshot before = files::TakeSnapshot(installation_->root());
  const std::string local_ini = files::ReadWholeFile(installation_->LocalIni());

  const e2e::ProgramRun run = RunWindows();
  ASSERT_EQ(run.result.exit_status, 1) << run.output;
  EXPECT_NE(run.output.find("Error: VantrellExpressUpdater is having trouble communicating"), std::string::npos)
      << run.output;

  EXPECT_EQ(VersionOf(installation_->Admin(demo::kInstaller)), demo::kInstalledVersion);
  EXPECT_FALSE(fs::exists(installation_->Updates(demo::kScriptUpdater)));
  ExpectSoundAfterFailure(before, local_ini, Served(demo::kLowerCaseServerFolder));
  EXPECT_TRUE(Uploads().empty());
  const std::string report = OnlyAlertReport("FAILURE", "0000");
  // The failure comes at the server INI, the first download, so the script updater is never
  // fetched.
  EXPECT_NE(report.find("*** FAILURE DOWNLOADING/LOADING SERVER INI ***"), std::string::npos) << report;
}

class WindowsProxyTest : public WindowsProgramTest {};

TEST_F(WindowsProxyTest, TheInternetSettingsProxyCarriesEveryRequest) {
  // SystemProxy is confined to the lambda, so it is destroyed as soon as RunWindows returns and
  // before the checks run.
  const e2e::ProgramRun run = [&] {
    SystemProxy system_proxy(proxy_->HostAndPort(), DisplayEnvironment(), temp_.path());
    return RunWindows();
  }();
  ASSERT_EQ(run.result.exit_status, 0) << run.output;

  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  OnlyAlertReport("SUCCESS");
  const std::string proxy_log = proxy_->Log();
  // The three requests cover the server INI, the script updater download and the alert post. Each
  // one must appear in the proxy's log.
  for (const char* request : {"/VantrellExpressUpdater.ini", "/VantrellExpressScriptUpdater.exe",
                              "/scripts/qelisapi.dll/alert"}) {
    EXPECT_NE(proxy_log.find(request), std::string::npos) << request << " did not pass the proxy:\n" << proxy_log;
  }
}

}  // namespace
}  // namespace qel::windows_e2e
