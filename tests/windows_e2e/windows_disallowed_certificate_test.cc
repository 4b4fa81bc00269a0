// Windows' "Disallowed" certificate store overrules every other source of
// trust for the Windows program: an authority there is never trusted,
// whether it comes from the system's ROOT store or from the deployment's
// authorities file, and neither is an intermediate that the server sends.
// The test's authorities go into the current user's stores of the shared
// Wine prefix for the test only, and out again after it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/files/whole_file.h"
#include "tests/windows_e2e/windows_program_fixture.h"

namespace qel::windows_e2e {
namespace {

namespace fs = std::filesystem;

enum class Source { kRootStore, kAuthoritiesFile };
enum class Disallowed { kNothing, kRoot, kIntermediate };

struct TrustCase {
  const char* name;
  Source root_from;
  Disallowed disallowed;
  bool trusted;
};

// nginx sends a chain (server, intermediate) whose root the case trusts
// one way or another; the run goes over https to it.
class WindowsDisallowedCertificateTest : public WindowsProgramTest, public ::testing::WithParamInterface<TrustCase> {
 protected:
  WindowsDisallowedCertificateTest() {
    fs::create_directories(temp_.File("chain"));
    chain_ = net::MakeCertificateChain(temp_.File("chain"));
    nginx_ = std::make_unique<net::NginxServer>(net::NginxOptions{chain_.server_chain_file, chain_.server_key_file});
    demo::PublishAtDefaultLocation(demo::StandardOffer("", companions_), nginx_->root());
    demo::UseLocalServers(deployment_, nginx_->http_port(), support_->BaseUrl());
    deployment_.ca_certificates = "";
    installation_->WriteDeployment(deployment_);
    UseHttpsThroughTheLibraryFiles();
    Forget();
  }
  ~WindowsDisallowedCertificateTest() override { Forget(); }

  // Runs the store tool: `action` ("add" or "remove") `file`'s certificate
  // in the current user's `store`.
  void ChangeStore(const std::string& action, const std::string& store, const std::string& file) {
    const std::string output = temp_.File("store-output.txt");
    const std::vector<std::string> command = {QEL_WINDOWS_CERTIFICATE_STORE_PATH, action, store, WindowsPath(file)};
    EXPECT_EQ(RunUnderWine(command, DisplayEnvironment(), output), 0)
        << action << " " << file << " in " << store << ":\n"
        << files::ReadWholeFile(output);
  }

  // Leaves no authority of this test's (nor of an earlier run's) in the stores.
  void Forget() {
    for (const char* store : {"Root", "Disallowed"}) {
      for (const std::string& file : {chain_.root_file, chain_.intermediate_file}) ChangeStore("remove", store, file);
    }
  }

  net::CertificateChain chain_;
};

TEST_P(WindowsDisallowedCertificateTest, DecidesWhetherTheServerIsTrusted) {
  const TrustCase& c = GetParam();
  if (c.root_from == Source::kRootStore) {
    ChangeStore("add", "Root", chain_.root_file);
  } else {
    deployment_.ca_certificates = WindowsPath(chain_.root_file);
    installation_->WriteDeployment(deployment_);
  }
  if (c.disallowed == Disallowed::kRoot) ChangeStore("add", "Disallowed", chain_.root_file);
  if (c.disallowed == Disallowed::kIntermediate) ChangeStore("add", "Disallowed", chain_.intermediate_file);

  const e2e::ProgramRun run = RunWindows();

  if (c.trusted) {
    ASSERT_EQ(run.result.exit_status, 0) << run.output;
    EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
    const std::string report = OnlyAlertReport("SUCCESS");
    EXPECT_NE(report.find("https://127.0.0.1:" + std::to_string(nginx_->https_port())), std::string::npos) << report;
  } else {
    ASSERT_EQ(run.result.exit_status, 1) << run.output;
    EXPECT_NE(run.output.find("Error: VantrellExpressUpdater is having trouble communicating"), std::string::npos)
        << run.output;
    EXPECT_EQ(VersionOf(installation_->Admin(demo::kInstaller)), demo::kInstalledVersion);
    EXPECT_TRUE(Uploads().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsDisallowedCertificateTest,
    ::testing::Values(TrustCase{"RootInTheRootStore", Source::kRootStore, Disallowed::kNothing, true},
                      TrustCase{"RootInTheAuthoritiesFile", Source::kAuthoritiesFile, Disallowed::kNothing, true},
                      TrustCase{"DisallowedRootInTheRootStore", Source::kRootStore, Disallowed::kRoot, false},
                      TrustCase{"DisallowedRootInTheAuthoritiesFile", Source::kAuthoritiesFile, Disallowed::kRoot,
                                false},
                      TrustCase{"DisallowedIntermediate", Source::kRootStore, Disallowed::kIntermediate, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel::windows_e2e
