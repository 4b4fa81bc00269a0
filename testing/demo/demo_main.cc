// The demo: lays out a demo installation in a temporary folder, starts a
// local update server and the reference support server on 127.0.0.1, runs
// the updater on the installation and tells what happened.
//   qel_demo [--visual | --non-visual] [--signed] [--program FILE]
// Without an option the run is visual when a display is there. With
// --signed the update is signed as its publisher signs it (vtx-sign), and
// the installation trusts only that key. The last
// line tells how the update went and what became of its alert. Exit status
// 0 when the demo ran, whatever the update's outcome; 1 when the demo
// itself could not run; 130 after Ctrl-C. The servers stop when the demo
// ends.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_clock.h"
#include "testing/demo/demo_installation.h"
#include "testing/demo/update_publisher.h"
#include "testing/files/file_snapshot.h"
#include "testing/files/whole_file.h"
#include "testing/net/local_http_server.h"
#include "testing/processes/child_process.h"
#include "testing/support_server/support_server.h"
#include "utils/text_utils.h"

namespace {

namespace demo = qel::demo;
namespace files = qel::files;
namespace processes = qel::processes;

// visual starts from whether a display is there. flags given later on the command line override
// earlier ones.
struct Options {
  bool visual = false;
  bool signed_update = false;
  std::string program = demo::kBuiltProgram;
};

// Exits with status 2 after printing the problem and the usage line. Nothing has started yet when
// this runs.
[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "qel_demo: " << problem
            << "\nusage: qel_demo [--visual | --non-visual] [--signed] [--program FILE]\n";
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  // A display counts as there when either variable is set, even to an empty value. Then --visual
  // and --non-visual override it, and the last one wins: "--visual --non-visual" runs non-visual.
  options.visual = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--visual") {
      options.visual = true;
    } else if (arg == "--non-visual") {
      options.visual = false;
    } else if (arg == "--signed") {
      options.signed_update = true;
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
  // Wakes the waiter with a SIGTERM aimed at its own thread. sigwait takes that signal because it
  // is blocked. After Done the waiter only consumes it, and without it the join would wait for a
  // Ctrl-C that might never come.
  ~StopSignals() {
    if (waiter_.joinable()) {
      pthread_kill(waiter_.native_handle(), SIGTERM);
      waiter_.join();
    }
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The waiter takes one SIGINT or SIGTERM and passes a SIGTERM on to child. child is held by
  // reference, so Done must come before it is gone. Call Watch at most once: assigning to a
  // joinable std::thread ends the program.
  void Watch(processes::ChildProcess& child) {
    waiter_ = std::thread([this, &child] {
      int number = 0;
      sigwait(&signals_, &number);
      // A signal after Done, such as the destructor's own SIGTERM, is consumed and goes no
      // further.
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
  // Both flags are atomic because the waiter writes them while the main thread reads them.
  std::atomic<bool> done_ = false;
  std::atomic<bool> interrupted_ = false;
};

// mkdtemp replaces the XXXXXX in place with a unique suffix and makes the folder. A failure
// throws, which main reports with exit status 1. The folder stays afterwards, since the report
// points to it.
std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrell-demo-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Cannot make a temporary folder");
  return pattern;
}

bool HasVersion(const files::FileState* state) { return state != nullptr && state->version != "0.0.0.0"; }

// Programs by version; settings files by name.
void PrintFilesUpdated(const files::FileSnapshot& before, const files::FileSnapshot& after) {
  // A change is listed when either side has a version. So a program that appears shows "(new) ->
  // x", and one that goes shows "x -> (removed)".
  const auto changes = files::Compare(before, after);
  std::cout << "\nFiles updated:\n";
  for (const auto& change : changes) {
    if (!HasVersion(change.before) && !HasVersion(change.after)) continue;
    std::cout << "  " << change.path << ": " << (change.before ? change.before->version : "(new)") << " -> "
              << (change.after ? change.after->version : "(removed)") << "\n";
  }
  std::cout << "Settings written:\n";
  for (const auto& change : changes) {
    // Lists the .ini files without a version afterwards. One with an earlier state is marked
    // changed; otherwise it is new.
    if (!HasVersion(change.after) && change.path.ends_with(".ini")) {
      std::cout << "  " << change.path << (change.before ? " (changed)" : " (new)") << "\n";
    }
  }
}

// The Valid field is shown as the server's own verdict, not as its sent value. A value of several
// lines prints one row per line under its name.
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

// The script updater appends one line to this file at each start, because RunDemo passes the path
// in QEL_DEMO_START_RECORD.
std::string StartRecord(const demo::DemoInstallation& installation) {
  return installation.root() + "/script-updater-starts.txt";
}

// How the update went, from what the program left: its exit status, the
// installed version, and the report its alert carried.
std::string UpdateOutcome(const processes::ChildResult& result, const std::string& installed_before,
                          const std::string& installed_after,
                          const std::vector<qel::testing::ReceivedPost>& alerts) {
  // Only the last alert's Client_Alert_Data is checked, and with no alert the report is empty. The
  // checks run in order: a nonzero exit status beats the report, and the report beats the
  // versions. For example, exit 0, no marker and versions a -> b reads "the installation was
  // updated (a -> b)".
  const std::string report = alerts.empty() ? "" : alerts.back().Field("Client_Alert_Data");
  if (result.exit_status != 0) {
    return "the update failed (the program ended with exit status " + std::to_string(result.exit_status) + ")";
  }
  if (report.find("\r\n*** ") != std::string::npos || report.find(" did not complete execution.") != std::string::npos) {
    return "the update failed (see the alert's report above)";
  }
  if (installed_after != installed_before) {
    return "the installation was updated (" + installed_before + " -> " + installed_after + ")";
  }
  return "the installation was not updated (it stays at " + installed_after + ")";
}

std::string AlertOutcome(const std::vector<qel::testing::ReceivedPost>& alerts) {
  if (alerts.empty()) return "no alert reached the support server";
  // Only accepted alerts are counted. Three alerts of which two are valid read "it sent 2 alerts".
  // Any number of alerts that were all rejected read "its alert was rejected".
  const auto acknowledged = std::count_if(alerts.begin(), alerts.end(), [](const auto& alert) { return alert.valid; });
  if (acknowledged == 0) return "its alert was rejected";
  return acknowledged == 1 ? "its alert was acknowledged" : "it sent " + std::to_string(acknowledged) + " alerts";
}

void Report(const demo::DemoInstallation& installation, const files::FileSnapshot& before,
            const qel::net::LocalHttpServer& update_server, const qel::testing::SupportServer& support_server,
            const processes::ChildResult& result) {
  std::cout << "\n==== What happened ====\n"
            << "The program ended with exit status " << result.exit_status << " after " << result.seconds << " s.\n";
  std::cout << "\nThe update server received:\n";
  for (const auto& request : update_server.requests()) std::cout << "  " << request.method << " " << request.path << "\n";
  // The after snapshot is taken here, once the program has ended, and compared with the one
  // RunDemo took before the run.
  const files::FileSnapshot after = files::TakeSnapshot(installation.root());
  PrintFilesUpdated(before, after);
  // Each line records one start with its arguments, so the count of lines is the count of starts.
  const auto starts = qel::SplitLines(files::ReadWholeFile(StartRecord(installation)));
  std::cout << "Script updater started " << starts.size() << (starts.size() == 1 ? " time" : " times") << "\n";
  for (const auto& start : starts) std::cout << "  " << start << "\n";

  const auto uploads = support_server.Uploads();
  std::cout << "\nStatus upload" << (uploads.empty() ? ": none received\n" : " received by the support server:\n");
  for (const auto& upload : uploads) PrintPost(upload);
  const auto alerts = support_server.Alerts();
  for (const auto& alert : alerts) {
    std::cout << "\nAlert received by the support server"
              << (alert.valid ? " and acknowledged:\n" : " and REJECTED (invalid token):\n");
    PrintPost(alert);
  }
  if (alerts.empty()) std::cout << "\nNo alert reached the support server.\n";

  // Lookups use the snapshot key, a relative path with forward slashes. This gives the installer's
  // version before and after, and "(none)" when the file is absent.
  const std::string installer = std::string("Admin/") + demo::kInstaller;
  const auto version_in = [&installer](const files::FileSnapshot& snapshot) {
    const auto found = snapshot.find(installer);
    return found == snapshot.end() ? std::string("(none)") : found->second.version;
  };
  // What the program's log says of signatures (a log line is "<date and
  // time>:  <text>").
  std::cout << "\nSignatures:\n";
  for (const std::string& line : qel::SplitLines(files::ReadWholeFile(installation.Log()))) {
    // The date is cut at the first colon followed by two spaces, which is three characters, hence
    // + 3. A line without that mark is taken whole. The break prints a line once even when it
    // matches several phrases.
    const std::size_t text = line.find(":  ");
    const std::string said = text == std::string::npos ? line : line.substr(text + 3);
    for (const char* about : {"is signed by the deployment's key", "The update is not signed", "is refused: ",
                              "is verified: ", "failed verification: "}) {
      if (said.find(about) != std::string::npos) {
        std::cout << "  " << said << "\n";
        break;
      }
    }
  }
  std::cout << "\nLog: " << installation.Log()
            << (std::filesystem::exists(installation.Log()) ? "" : " (not written)") << "\n"
            << "The demo installation stays in " << installation.root() << "\n"
            << "Demo finished: " << UpdateOutcome(result, version_in(before), version_in(after), alerts)
            << "; " << AlertOutcome(alerts) << ".\n";
}

// The order matters. The update server starts first so its port is known. The secrets are made
// before the support server that checks alerts with them. UseLocalServers runs once both servers
// have a port and a URL to give the deployment.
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

  demo::UseLocalServers(deployment, update_server.port(), support_server.BaseUrl());
  std::optional<demo::UpdatePublisher> publisher;
  // The public key goes into the deployment before the installation is made from it, so the
  // installation trusts only this publisher's key.
  if (options.signed_update) {
    std::filesystem::create_directories(temp + "/publisher");
    publisher.emplace(temp + "/publisher/update-signing-key.pem");
    deployment.update_signing_public_key = publisher->public_key();
  }
  demo::DemoInstallation installation(temp + "/Vantrell", deployment, 42, options.program);
  // Non-visual runs get CONSOLE= in the local settings, as the run banner below tells the user.
  if (!options.visual) installation.WriteLocalIni({"CONSOLE="});
  demo::Offer offer = demo::StandardOffer();
  // The MANIFESTVERSION=1 line is added only when signing. Sign runs after publishing because it
  // hashes the files that PublishAtDefaultLocation wrote.
  if (publisher) offer.extra_lines.push_back("MANIFESTVERSION=1");
  demo::PublishAtDefaultLocation(offer, www);
  if (publisher) publisher->Sign(www + demo::kLowerCaseServerFolder);
  // This snapshot is taken after the installation and the offer are in place and before the
  // program runs. So the report shows only what the run changed.
  const files::FileSnapshot before = files::TakeSnapshot(installation.root());

  std::cout << "Demo installation: " << installation.root() << "\n"
            << "Update server:     " << update_server.Url(demo::kServerFolder) << " (offers "
            << demo::kStarter << " " << demo::kOfferedStarterVersion << " and " << demo::kScriptUpdater << " "
            << demo::kOfferedVersion << "; installed: " << demo::kInstalledVersion << ")\n"
            << "Support server:    " << support_server.BaseUrl() << "\n"
            << "Signed:            "
            << (publisher ? "yes, with " + publisher->key_file() + " (vtx-sign keygen, hash, sign); the deployment "
                                "trusts UpdateSigningPublicKey=" + publisher->public_key()
                          : std::string("no (--signed signs it)"))
            << "\n"
            << "Running " << installation.Program() << " DEBUG ("
            << (options.visual ? "visual: press Proceed, answer the contact prompt, then Close"
                               : "non-visual: the local settings say CONSOLE")
            << ")\n\n"
            << std::flush;

  // The program starts from a clean environment. On a visual run only, the display variables that
  // are set pass through.
  auto environment = processes::CleanEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM"}) {
    if (options.visual && std::getenv(name) != nullptr) processes::SetVariable(environment, name, std::getenv(name));
  }
  // The demo's script updater notes each of its starts here.
  processes::SetVariable(environment, "QEL_DEMO_START_RECORD", StartRecord(installation));
  processes::ChildProcess program({installation.Program(), "DEBUG"}, environment);
  // The waiter starts right after the program. Done follows Wait so that no later signal reaches
  // the ended program.
  signals.Watch(program);
  const processes::ChildResult result = program.Wait();
  signals.Done();
  // An exit status of 128 + SIGINT, which is 130 with the usual signal numbers, also counts as an
  // interruption. Either way the report is skipped.
  if (signals.interrupted() || result.exit_status == 128 + SIGINT) {
    std::cout << "\nInterrupted: the program was ended; the servers stop now. The demo installation stays in "
              << installation.root() << "\n";
    return 130;
  }
  Report(installation, before, update_server, support_server, result);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Options are parsed before the signal mask is set, so a usage error exits before anything
  // starts.
  const Options options = ParseOptions(argc, argv);
  StopSignals signals;
  // Any std::exception from setting up or reporting ends the demo with status 1 and its message.
  try {
    return RunDemo(options, signals);
  } catch (const std::exception& error) {
    std::cerr << "qel_demo: " << error.what() << "\n";
    return 1;
  }
}
