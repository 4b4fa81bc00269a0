// The demo: lays out a demo installation in a temporary folder, starts a
// local update server and the reference support server on 127.0.0.1, runs
// the updater on the installation and tells what happened.
//   qel_demo [--visual | --non-visual] [--program FILE]
// Without an option the run is visual when a display is there. Exit status
// 0 when the program ended with 0 and the support server acknowledged its
// alert; 130 after Ctrl-C. The servers stop when the demo ends.
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_clock.h"
#include "testing/demo/child_process.h"
#include "testing/demo/demo_installation.h"
#include "testing/demo/file_snapshot.h"
#include "testing/net/local_http_server.h"
#include "testing/support_server/support_server.h"
#include "utils/text_utils.h"

namespace {

namespace demo = qel::demo;

struct Options {
  bool visual = false;
  std::string program = demo::kBuiltProgram;
};

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "qel_demo: " << problem << "\nusage: qel_demo [--visual | --non-visual] [--program FILE]\n";
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  options.visual = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--visual") {
      options.visual = true;
    } else if (arg == "--non-visual") {
      options.visual = false;
    } else if (arg == "--program" && i + 1 < argc) {
      options.program = argv[++i];
    } else {
      Usage("unexpected argument " + arg);
    }
  }
  return options;
}

// Ctrl-C and SIGTERM, taken by a thread of their own: they end the
// program under demonstration, and the demo then stops its servers.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // Before any thread starts, so that every thread inherits the mask.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }
  ~StopSignals() {
    if (waiter_.joinable()) {
      pthread_kill(waiter_.native_handle(), SIGTERM);
      waiter_.join();
    }
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  void Watch(demo::ChildProcess& child) {
    waiter_ = std::thread([this, &child] {
      int number = 0;
      sigwait(&signals_, &number);
      if (done_) return;
      interrupted_ = true;
      child.Signal(SIGTERM);
    });
  }
  void Done() { done_ = true; }
  bool interrupted() const { return interrupted_; }

 private:
  sigset_t signals_;
  std::thread waiter_;
  std::atomic<bool> done_ = false;
  std::atomic<bool> interrupted_ = false;
};

std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrell-demo-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Cannot make a temporary folder");
  return pattern;
}

bool HasVersion(const demo::FileState* state) { return state != nullptr && state->version != "0.0.0.0"; }

// Programs by version; settings files by name.
void PrintFilesUpdated(const demo::FileSnapshot& before, const demo::FileSnapshot& after) {
  const auto changes = demo::Compare(before, after);
  std::cout << "\nFiles updated:\n";
  for (const auto& change : changes) {
    if (!HasVersion(change.before) && !HasVersion(change.after)) continue;
    std::cout << "  " << change.path << ": " << (change.before ? change.before->version : "(new)") << " -> "
              << (change.after ? change.after->version : "(removed)") << "\n";
  }
  std::cout << "Settings written:\n";
  for (const auto& change : changes) {
    if (!HasVersion(change.after) && change.path.ends_with(".ini")) {
      std::cout << "  " << change.path << (change.before ? " (changed)" : " (new)") << "\n";
    }
  }
}

void PrintPost(const qel::testing::ReceivedPost& post) {
  for (const auto& [name, value] : post.fields) {
    if (name == "Valid") {
      std::cout << "    Valid: " << (post.valid ? "accepted" : "rejected") << "\n";
      continue;
    }
    const auto lines = qel::SplitLines(value);
    if (lines.size() <= 1) {
      std::cout << "    " << name << ": " << value << "\n";
      continue;
    }
    std::cout << "    " << name << ":\n";
    for (const auto& line : lines) std::cout << "      | " << line << "\n";
  }
}

// The caption the dialog ends with, as the report tells it: "SUCCESS", an
// update that found nothing to do, or a failure.
std::string OutcomeCaption(const std::vector<qel::testing::ReceivedPost>& alerts) {
  if (alerts.empty()) return "(no alert: the outcome is unknown)";
  const auto& alert = alerts.back();
  const std::string report = alert.Field("Client_Alert_Data");
  if (alert.Field("Client_Alert_Sub_Code") == "SUCCESS") return "Vantrell\u00ae Express was updated! You may now close this window.";
  if (report.find("*** ") == std::string::npos && report.find("VTX NOT UPDATED") != std::string::npos) {
    return "Your version is up to date. No Update is needed at this time.";
  }
  return "There was a problem updating. (see the report above)";
}

int Report(const demo::DemoInstallation& installation, const demo::FileSnapshot& before,
           const qel::net::LocalHttpServer& update_server, const qel::testing::SupportServer& support_server,
           const demo::ChildResult& result) {
  std::cout << "\n==== What happened ====\n"
            << "The program ended with exit status " << result.exit_status << " after " << result.seconds << " s.\n";
  std::cout << "\nThe update server received:\n";
  for (const auto& request : update_server.requests()) std::cout << "  " << request.method << " " << request.path << "\n";
  PrintFilesUpdated(before, demo::TakeSnapshot(installation.root()));

  const auto uploads = support_server.Uploads();
  std::cout << "\nStatus upload" << (uploads.empty() ? ": none received\n" : " received by the support server:\n");
  for (const auto& upload : uploads) PrintPost(upload);
  const auto alerts = support_server.Alerts();
  int acknowledged = 0;
  for (const auto& alert : alerts) {
    acknowledged += alert.valid ? 1 : 0;
    std::cout << "\nAlert received by the support server"
              << (alert.valid ? " and acknowledged:\n" : " and REJECTED (invalid token):\n");
    PrintPost(alert);
  }
  if (alerts.empty()) std::cout << "\nNo alert reached the support server.\n";

  std::cout << "\nOutcome caption: " << OutcomeCaption(alerts) << "\n"
            << "Log: " << installation.Log()
            << (std::filesystem::exists(installation.Log()) ? "" : " (not written)") << "\n"
            << "The demo installation stays in " << installation.root() << "\n";
  const bool ok = result.exit_status == 0 && acknowledged == 1;
  std::cout << (ok ? "Demo finished: the update ran and its alert was acknowledged.\n"
                   : "Demo FAILED: see above.\n");
  return ok ? 0 : 1;
}

// The program opens the script updater through the shell and does not
// wait for it: give it a few seconds to finish before looking.
void WaitForInstallerStep(const demo::DemoInstallation& installation) {
  if (!std::filesystem::exists(installation.Updates(demo::kScriptUpdater))) return;
  for (int i = 0; i < 100 && demo::StateOf(installation.Admin(demo::kInstaller)).version != demo::kOfferedVersion;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

int RunDemo(const Options& options, StopSignals& signals) {
  const std::string temp = MakeTempFolder();
  qel::platform::PosixClock clock;

  qel::net::LocalHttpServer update_server;
  const std::string www = temp + "/update-server";
  std::filesystem::create_directories(www);
  update_server.routes().set_mount_point("/", www);
  update_server.Start();

  demo::DeploymentValues deployment;
  demo::MakeSecrets(deployment);
  qel::testing::SupportServer support_server(demo::SupportSecretsFor(deployment), clock);
  support_server.Start();

  const std::string host = "127.0.0.1:" + std::to_string(update_server.port());
  deployment.web_server_host = host;
  deployment.update_server_host = host;
  deployment.support_server_base_url = support_server.BaseUrl();
  demo::DemoInstallation installation(temp + "/Vantrell", deployment, 42, options.program);
  if (!options.visual) installation.WriteLocalIni({"CONSOLE="});
  demo::PublishAtDefaultLocation(demo::StandardOffer(), www);
  const demo::FileSnapshot before = demo::TakeSnapshot(installation.root());

  std::cout << "Demo installation: " << installation.root() << "\n"
            << "Update server:     " << update_server.Url(demo::kServerFolder) << " (offers "
            << demo::kStarter << " " << demo::kOfferedStarterVersion << " and " << demo::kScriptUpdater << " "
            << demo::kOfferedVersion << "; installed: " << demo::kInstalledVersion << ")\n"
            << "Support server:    " << support_server.BaseUrl() << "\n"
            << "Running " << installation.Program() << " DEBUG ("
            << (options.visual ? "visual: press Proceed, answer the contact prompt, then Close"
                               : "non-visual: the local settings say CONSOLE")
            << ")\n\n"
            << std::flush;

  auto environment = demo::CleanEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM"}) {
    if (options.visual && std::getenv(name) != nullptr) demo::SetVariable(environment, name, std::getenv(name));
  }
  demo::ChildProcess program({installation.Program(), "DEBUG"}, environment);
  signals.Watch(program);
  const demo::ChildResult result = program.Wait();
  signals.Done();
  if (signals.interrupted() || result.exit_status == 128 + SIGINT) {
    std::cout << "\nInterrupted: the program was ended; the servers stop now. The demo installation stays in "
              << installation.root() << "\n";
    return 130;
  }
  WaitForInstallerStep(installation);
  return Report(installation, before, update_server, support_server, result);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  StopSignals signals;
  try {
    return RunDemo(options, signals);
  } catch (const std::exception& error) {
    std::cerr << "qel_demo: " << error.what() << "\n";
    return 1;
  }
}
