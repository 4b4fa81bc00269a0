#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/posix_clock.h"
#include "testing/demo/demo_installation.h"
#include "testing/files/file_snapshot.h"
#include "testing/net/nginx_server.h"
#include "testing/net/temp_dir.h"
#include "testing/net/test_certificates.h"
#include "testing/net/tinyproxy_server.h"
#include "testing/processes/child_process.h"
#include "testing/support_server/support_server.h"

namespace qel::e2e {

// What one run of the built program left.
struct ProgramRun {
  processes::ChildResult result;
  std::string output;  // its standard output and error
};

// The contact that the visual runs type into the contact prompt.
inline constexpr char kTypedContactName[] = "Jo Tester";
inline constexpr char kTypedContactEMail[] = "jo@example.org";

enum class Network {
  kThroughProxy,  // tinyproxy is the system proxy for http and https
  kDirect,        // no proxy: a reset from the server reaches the program as such
};

// A demo installation updated by the built program, run as a separate
// process, against real servers on 127.0.0.1: nginx (http, and https with a
// test authority made for the test), tinyproxy, and the reference support
// server. The installation runs non-visually (its local INI says CONSOLE)
// and its deployment settings point at these servers, with a short HTTP
// time-out. The default location serves the demo's standard offer.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();
  // The same with `program_file` and `companions` in the installation and
  // the offer, the program started through `launcher` (a command that runs
  // the program it is given, such as Wine's).
  ProgramTest(const std::string& program_file, const demo::CompanionPrograms& companions,
              std::vector<std::string> launcher);

  // nginx's folder for the URL path `url_path` ("/x/").
  std::string Served(const std::string& url_path) const { return nginx_->root() + url_path; }
  // nginx's http URL of `url_path`.
  std::string HttpUrl(const std::string& url_path) const { return nginx_->HttpUrl(url_path); }
  std::string HttpsUrl(const std::string& url_path) const { return nginx_->HttpsUrl(url_path); }

  // The TLS library files beside the program, and a server path to nginx's
  // https port written as plain http: the library files alone turn it into
  // https (nginx answers https on its https port only).
  void UseHttpsThroughTheLibraryFiles();
  // The only status upload carries the contact that the visual runs type
  // into the prompt.
  void ExpectOneUploadWithTheTypedContact() const;

  // Runs the program with `arguments` and waits for it (at most
  // `timeout_ms`; a run that takes longer is ended and fails the test).
  ProgramRun Run(const std::vector<std::string>& arguments = {}, Network network = Network::kThroughProxy,
                 int timeout_ms = 60000);

  // The local INI's lines (CR LF split); empty when there is no file.
  std::vector<std::string> LocalIniLines() const;
  // A key of section [Settings] of the installation settings file.
  std::string InstallSetting(const std::string& key) const;
  std::string VersionOf(const std::string& file) const { return files::StateOf(file).version; }
  // The installed version (the installer file's), once the script updater
  // that the program opened has finished or ten seconds have passed.
  std::string InstalledVersion() const;

  std::vector<testing::ReceivedPost> Alerts() const { return support_->Alerts(); }
  std::vector<testing::ReceivedPost> Uploads() const { return support_->Uploads(); }
  // The report carried by the only alert; fails the test unless exactly
  // one alert arrived, was acknowledged, and carries `expected_sub_code`
  // and the local number `local_code` (the installation's, "0042", once
  // the run has recorded it).
  std::string OnlyAlertReport(const std::string& expected_sub_code, const std::string& local_code = "0042") const;

  // What every failed run must leave: no scratch or partial file; every
  // file as it was, or a complete copy of the file the server offers under
  // that name (`served_folder`), or one of the program's own state files;
  // the local INI either unchanged or complete; at most one alert
  // acknowledged after the first `alerts_before`.
  void ExpectSoundAfterFailure(const files::FileSnapshot& before, const std::string& local_ini_before,
                               const std::string& served_folder, std::size_t alerts_before = 0) const;
  // No "Temp", "temp*.ini" or half-installed file in the installation.
  void ExpectNoScratchFiles() const;

  // Set in the program's environment by Run, after the proxy variables.
  std::vector<std::pair<std::string, std::string>> extra_environment_;

  demo::CompanionPrograms companions_;
  std::vector<std::string> launcher_;
  net::TempDir temp_;
  net::TestCertificates certificates_;
  std::unique_ptr<net::NginxServer> nginx_;
  std::unique_ptr<net::TinyproxyServer> proxy_;
  platform::PosixClock clock_;
  demo::DeploymentValues deployment_;
  std::unique_ptr<testing::SupportServer> support_;
  std::unique_ptr<demo::DemoInstallation> installation_;
};

// LSAN_OPTIONS for the program: ours, plus the suppressions of leaks inside
// system libraries that some runs load (a real display, a LOCPATH locale).
std::string LeakSanitizerOptions();

// Whether `lines` hold exactly `line`.
bool HasLine(const std::vector<std::string>& lines, const std::string& line);

}  // namespace qel::e2e
