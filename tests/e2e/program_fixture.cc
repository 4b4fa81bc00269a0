/*
 * Sets up an end-to-end test around the built program, which runs as its own process. The
 * constructor builds the test certificates, nginx, tinyproxy and the support server, points the
 * deployment settings at them and writes a demo installation that serves the standard offer. Run
 * starts the program with a clean environment and captures its output in a file. The other helpers
 * read what a run left behind: the installed version, the local INI, the install settings, alerts
 * and uploads from the support server, and the files under the installation.
 */
#include "tests/e2e/program_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <filesystem>

#include "platform/posix/posix_files.h"
#include "testing/files/whole_file.h"
#include "utils/ini_file.h"
#include "utils/text_utils.h"

namespace qel::e2e {
namespace fs = std::filesystem;

namespace {

// Short enough that a test never waits long on a time-out; long enough for
// a sanitizer build on a busy machine.
constexpr int kTestHttpTimeoutMs = 5000;

// Files that the program itself may rewrite during a failed run, which ExpectSoundAfterFailure
// lets change freely.
bool IsStateFile(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  return name == "VantrellExpressUpdater_Local.ini" || name == "VantrellExpressUpdaterParams.ini" ||
         name == "VantrellExpressUpdater.log" || name == "VantrellExpressUpdater.lock";
}

}  // namespace

std::string LeakSanitizerOptions() {
  // An LSAN_OPTIONS of "report_objects=1" gives
  // "report_objects=1:suppressions=<source>/tests/e2e/lsan_suppressions.txt"; when the variable is
  // unset, only the suppressions part remains.
  const char* ours = std::getenv("LSAN_OPTIONS");
  return std::string(ours != nullptr ? std::string(ours) + ":" : "") + "suppressions=" + QEL_SOURCE_DIR +
         "/tests/e2e/lsan_suppressions.txt";
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

ProgramTest::ProgramTest() : ProgramTest(demo::kBuiltProgram, demo::BuiltCompanions(), {}) {}

ProgramTest::ProgramTest(const std::string& program_file, const demo::CompanionPrograms& companions,
                         std::vector<std::string> launcher)
    : companions_(companions), launcher_(std::move(launcher)) {
  // The certificates come first because nginx is started with the server certificate and key.
  certificates_ = net::MakeTestCertificates(temp_.path());
  nginx_ = std::make_unique<net::NginxServer>(
      net::NginxOptions{certificates_.server_certificate_file, certificates_.server_key_file});
  proxy_ = std::make_unique<net::TinyproxyServer>();
  // The secrets must exist before the support server is given them, and the server must be started
  // before its BaseUrl goes into the deployment.
  demo::MakeSecrets(deployment_);
  support_ = std::make_unique<testing::SupportServer>(demo::SupportSecretsFor(deployment_), clock_);
  support_->Start();
  demo::UseLocalServers(deployment_, nginx_->http_port(), support_->BaseUrl());
  deployment_.ca_certificates = certificates_.ca_file;
  deployment_.http_timeout_ms = kTestHttpTimeoutMs;
  // The installation is written from `deployment_`, so every deployment setting has to be in place
  // before this line.
  installation_ =
      std::make_unique<demo::DemoInstallation>(temp_.File("Vantrell"), deployment_, 42, program_file, companions_);
  installation_->WriteLocalIni({"CONSOLE="});
  demo::PublishAtDefaultLocation(demo::StandardOffer("", companions_), nginx_->root());
}

ProgramRun ProgramTest::Run(const std::vector<std::string>& arguments, Network network, int timeout_ms) {
  auto environment = processes::CleanEnvironment();
  if (network == Network::kThroughProxy) {
    const std::string proxy = "http://" + proxy_->HostAndPort() + "/";
    processes::SetVariable(environment, "http_proxy", proxy);
    processes::SetVariable(environment, "https_proxy", proxy);
  }
  // These come after the proxy variables, so an entry named http_proxy replaces the proxy that was
  // set.
  for (const auto& [name, value] : extra_environment_) processes::SetVariable(environment, name, value);
  // With a launcher of {"wine"} and arguments {"DEBUG"}, argv becomes wine, the program's path,
  // DEBUG.
  std::vector<std::string> argv = launcher_;
  argv.push_back(installation_->Program());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::string output_file = temp_.File("program-output.txt");
  // Removing the file first keeps a run that writes nothing from reading the previous run's
  // output.
  fs::remove(output_file);
  ProgramRun run;
  {
    processes::ChildProcess program(argv, environment, output_file);
    run.result = program.Wait(timeout_ms);
  }
  run.output = files::ReadWholeFile(output_file);
  EXPECT_FALSE(run.result.timed_out) << "the program did not end within " << timeout_ms << " ms\n" << run.output;
  return run;
}

void ProgramTest::UseHttpsThroughTheLibraryFiles() {
  installation_->AddTlsLibraryFiles();
  installation_->WriteLocalIni({"CONSOLE=", "SERVERPATH=http://127.0.0.1:" + std::to_string(nginx_->https_port()) +
                                                demo::kLowerCaseServerFolder});
}

void ProgramTest::ExpectOneUploadWithTheTypedContact() const {
  const auto uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].Field("ContactName"), kTypedContactName);
  EXPECT_EQ(uploads[0].Field("ContactEMail"), kTypedContactEMail);
}

std::string ProgramTest::InstalledVersion() const {
  // The script updater runs detached from the program and may still be at
  // work when the program has ended.
  const std::string installer = installation_->Admin(demo::kInstaller);
  // The loop polls at most 100 times at 100 ms, about ten seconds, and stops early once the
  // offered version appears. It returns whatever version is found, so a failed test shows the
  // actual version.
  for (int i = 0; i < 100 && VersionOf(installer) != demo::kOfferedVersion; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return VersionOf(installer);
}

std::vector<std::string> ProgramTest::LocalIniLines() const {
  // A missing file yields no lines instead of a failed read.
  if (!fs::exists(installation_->LocalIni())) return {};
  return SplitLines(files::ReadWholeFile(installation_->LocalIni()));
}

std::string ProgramTest::InstallSetting(const std::string& key) const {
  platform::PosixFiles files;
  IniFile settings(files, installation_->InstallSettings());
  return settings.ReadString("Settings", key, "");
}

std::string ProgramTest::OnlyAlertReport(const std::string& expected_sub_code, const std::string& local_code) const {
  const auto alerts = Alerts();
  EXPECT_EQ(alerts.size(), 1u);
  // An early return keeps alerts[0] from being read when the count is wrong; EXPECT lets the test
  // go on.
  if (alerts.size() != 1) return "";
  EXPECT_TRUE(alerts[0].valid) << "the alert's validation token was refused";
  EXPECT_EQ(alerts[0].Field("App_Name"), "VT EXPRESS");
  EXPECT_EQ(alerts[0].Field("Union_Code"), "KARU");
  EXPECT_EQ(alerts[0].Field("Local_Code"), local_code);
  EXPECT_EQ(alerts[0].Field("Client_Alert_Code"), "WEB_UPDATER");
  EXPECT_EQ(alerts[0].Field("Client_Alert_Sub_Code"), expected_sub_code);
  return alerts[0].Field("Client_Alert_Data");
}

void ProgramTest::ExpectNoScratchFiles() const {
  for (const auto& entry : fs::recursive_directory_iterator(installation_->root())) {
    const std::string name = entry.path().filename().string();
    // Matching is case-sensitive: "temp12.ini" and "x.exe.installing" count as scratch, but
    // "Template.ini" does not.
    const bool scratch = name == "Temp" || name == "Temp.patch" ||
                         (name.starts_with("temp") && name.ends_with(".ini")) || name.ends_with(".installing");
    EXPECT_FALSE(scratch) << "left behind: " << entry.path();
  }
}

void ProgramTest::ExpectSoundAfterFailure(const files::FileSnapshot& before, const std::string& local_ini_before,
                                          const std::string& served_folder, std::size_t alerts_before) const {
  ExpectNoScratchFiles();
  const files::FileSnapshot after = files::TakeSnapshot(installation_->root());
  for (const auto& change : files::Compare(before, after)) {
    // Each changed or added file that is not a state file must equal the server's file of the same
    // name. A removed file stops the check.
    if (IsStateFile(change.path)) continue;
    ASSERT_NE(change.after, nullptr) << change.path << " was removed";
    const std::string served = served_folder + "/" + fs::path(change.path).filename().string();
    EXPECT_TRUE(fs::exists(served) && files::StateOf(served) == *change.after)
        << change.path << " changed, but is not a complete copy of the server's file";
  }
  const std::string local_ini = files::ReadWholeFile(installation_->LocalIni());
  // The local INI is checked only when it changed: it must end in CR LF and keep every CONSOLE
  // line it had.
  if (local_ini != local_ini_before) {
    EXPECT_TRUE(local_ini.ends_with("\r\n")) << "the local INI was cut short:\n" << local_ini;
    for (const auto& line : SplitLines(local_ini_before)) {
      if (line.starts_with("CONSOLE")) {
        EXPECT_TRUE(HasLine(SplitLines(local_ini), line)) << "lost: " << line;
      }
    }
  }
  int acknowledged = 0;
  const auto alerts = Alerts();
  // Only alerts after `alerts_before` are counted. With alerts_before 2 and four alerts that are
  // all valid, two are counted and the check fails.
  for (std::size_t i = alerts_before; i < alerts.size(); ++i) acknowledged += alerts[i].valid ? 1 : 0;
  EXPECT_LE(acknowledged, 1);
}

}  // namespace qel::e2e
