/*
 * Runs one scenario at a time. Prepare builds a fresh installation from a copy of the shared
 * deployment, adding fault servers, TLS relays or a proxy where the scenario puts its fault, and
 * points the local INI at them. RunOnce starts one or more copies of the program and waits for
 * them. Judge turns exit statuses, the start record, alerts and a file comparison into Findings.
 * The certificates, nginx and the support server are made once and shared, as is the undisturbed
 * run time that sets the range of kill delays.
 */
#include "testing/faults/fault_matrix.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "testing/files/file_snapshot.h"
#include "testing/files/whole_file.h"
#include "testing/net/fault_server.h"
#include "testing/net/ports.h"
#include "testing/net/tls_relay.h"
#include "testing/processes/child_process.h"
#include "utils/text_utils.h"

namespace qel::faults {

namespace fs = std::filesystem;
using net::FaultServer;

namespace {

// The path under which the fault server serves the update configuration, and the path it breaks
// when the fault sits in the configuration.
constexpr char kConfigurationPath[] = "/VantrellExpressUpdater.ini";
// The start of an alert's request line; counting requests that begin with it gives the attempts a
// fault support server received.
constexpr char kAlertRequest[] = "POST /scripts/qelisapi.dll/alert ";
// A run still going this long after its bound is hung: it is ended.
constexpr int kHangMs = 30000;

std::string Updates(const std::string& name) { return std::string("Updates/") + name; }

std::string ServedPath(const std::string& name) { return "/" + name; }

// The lines of a text file; none when it is missing.
std::vector<std::string> Lines(const std::string& file) { return SplitLines(files::ReadWholeFile(file)); }

// A timed-out run is hung whatever its status; statuses 0 and 1 read differently depending on
// whether the offered installer is now in place.
std::string OutcomeOf(const processes::ChildResult& result, bool installed) {
  if (result.timed_out) return "hung";
  switch (result.exit_status) {
    case 0:
      return installed ? kUpdated : "unchanged";
    case 1:
      return installed ? kUpdatedWithError : kFailed;
    case 2:
      return kRefused;
    default:
      return "exit " + std::to_string(result.exit_status);
  }
}

// The program's first error line ("Error: ..."), or else its first line.
std::string ErrorLine(const std::string& output) {
  const std::vector<std::string> lines = SplitLines(output);
  for (const std::string& line : lines) {
    if (line.starts_with("Error: ")) return line;
  }
  return lines.empty() ? "" : lines.front();
}

}  // namespace

// One scenario's installation and servers.
struct FaultMatrix::Stage {
  net::TempDir folder;
  demo::DeploymentValues deployment;
  std::unique_ptr<FaultServer> update_server;
  std::unique_ptr<FaultServer> support_server;
  std::unique_ptr<FaultServer> proxy_server;
  std::unique_ptr<net::TlsRelay> update_relay;
  std::unique_ptr<net::TlsRelay> support_relay;
  std::unique_ptr<demo::DemoInstallation> installation;
  std::vector<std::string> environment;
  // Named to the program through QEL_DEMO_START_RECORD; Judge reads one line per start from it.
  std::string start_record;
  // Both are taken at the end of Prepare, before any run, so damage is judged against the
  // installation as it was set up.
  files::FileSnapshot before;
  std::string local_ini_before;
  // Start lines already judged for this stage, so the starts of a kill run are not counted again
  // after the rerun.
  std::size_t starts_seen = 0;
  // The support server is shared by every scenario, so only alerts past this count belong to this
  // stage.
  std::size_t alerts_before = 0;
  int runs = 0;
};

struct FaultMatrix::ProgramRun {
  processes::ChildResult result;
  std::string output;
  // A killed run has no outcome or time of its own: Judge shows it by its delay and leaves it out
  // of longest_seconds.
  bool killed = false;
  int killed_after_ms = 0;
};

FaultMatrix::FaultMatrix(const Limits& limits, double slack_seconds, unsigned seed)
    : limits_(limits),
      slack_seconds_(slack_seconds),
      random_(seed),
      offered_starter_(files::StateOf(QEL_DEMO_STARTER_NEW_PATH)),
      offered_script_updater_(files::StateOf(QEL_DEMO_SCRIPT_UPDATER_PATH)) {
  certificates_ = net::MakeTestCertificates(folder_.path());
  nginx_ = std::make_unique<net::NginxServer>(
      net::NginxOptions{certificates_.server_certificate_file, certificates_.server_key_file});
  demo::MakeSecrets(deployment_);
  support_ = std::make_unique<testing::SupportServer>(demo::SupportSecretsFor(deployment_), clock_);
  support_->Start();
  demo::UseLocalServers(deployment_, nginx_->http_port(), support_->BaseUrl());
  deployment_.ca_certificates = certificates_.ca_file;
  deployment_.http_timeout_ms = limits.http_timeout_ms;
  deployment_.request_deadline_ms = limits.request_deadline_ms;
  deployment_.min_bytes_per_second = limits.min_bytes_per_second;
  deployment_.low_speed_window_ms = limits.low_speed_window_ms;
  deployment_.max_configuration_bytes = limits.max_configuration_bytes;
  deployment_.max_reply_bytes = limits.max_reply_bytes;
  // Scenarios without an update fault server fetch from this default location.
  demo::PublishAtDefaultLocation(demo::StandardOffer(), nginx_->root());
}

FaultMatrix::~FaultMatrix() = default;

Findings FaultMatrix::Run(const Scenario& scenario) {
  // Until a run time is known, a kill scenario first runs a scenario that sets only a name and
  // throws its findings away, so that KillDelayMs has a range to draw from.
  if (scenario.kind == RunKind::kKill && undisturbed_seconds_ == 0) Run(Scenario{.name = "calibration"});
  std::unique_ptr<Stage> stage = Prepare(scenario);
  Findings findings;
  // A 5000 ms limit with 2 s of slack gives a bound of 7 s.
  findings.bound_seconds = scenario.limit_ms / 1000.0 + slack_seconds_;
  if (scenario.kind == RunKind::kKill) {
    // The killed run is judged without stray files, then the same stage runs again undisturbed,
    // giving e.g. "killed after 1200 ms, then updated".
    Judge(*stage, RunOnce(*stage, 1, KillDelayMs()), false, findings);
    findings.outcome += ", then ";
  }
  const std::vector<ProgramRun> runs = RunOnce(*stage, scenario.kind == RunKind::kTwoCopies ? 2 : 1, -1);
  // Marks where the last run's text begins, so that only that text, not the kill prefix, is
  // matched against the expected outcomes.
  const std::size_t last = findings.outcome.size();
  Judge(*stage, runs, true, findings);
  const std::string last_outcome = findings.outcome.substr(last);
  findings.expected =
      std::find(scenario.expected.begin(), scenario.expected.end(), last_outcome) != scenario.expected.end();
  // Only an undisturbed single run over http updates the calibration time, keeping the longest
  // seen.
  if (scenario.place == Place::kNowhere && scenario.kind == RunKind::kOne && scenario.via == Via::kHttp) {
    undisturbed_seconds_ = std::max(undisturbed_seconds_, runs[0].result.seconds);
  }
  return findings;
}

int FaultMatrix::KillDelayMs() {
  // Uniform over whole ms from 0 to the undisturbed time, both ends included: 1.5 s gives 0 to
  // 1500, and a time of 0 always gives 0.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(undisturbed_seconds_ * 1000));
  return pick(random_);
}

std::unique_ptr<FaultMatrix::Stage> FaultMatrix::Prepare(const Scenario& scenario) {
  auto stage = std::make_unique<Stage>();
  // Copied first because ServeSupport rewrites the support URL in this copy before the
  // installation is built from it.
  stage->deployment = deployment_;
  if (scenario.place == Place::kSupport) ServeSupport(*stage, scenario);
  stage->installation = std::make_unique<demo::DemoInstallation>(stage->folder.File("Vantrell"), stage->deployment, 42);
  // The installer step of an earlier update: the update replaces it before it runs.
  fs::copy_file(QEL_DEMO_INSTALLER_PATH, stage->installation->Updates(demo::kScriptUpdater));
  std::vector<std::string> local_ini = {"CONSOLE="};
  ServeUpdate(*stage, scenario, local_ini);
  if (scenario.via == Via::kHttps) stage->installation->AddTlsLibraryFiles();
  stage->installation->WriteLocalIni(local_ini);

  stage->start_record = stage->folder.File("starts.txt");
  stage->environment = processes::CleanEnvironment();
  processes::SetVariable(stage->environment, "QEL_DEMO_START_RECORD", stage->start_record);
  if (scenario.place == Place::kProxy) UseProxy(*stage, scenario);
  if (scenario.kind == RunKind::kTwoCopies) {
    processes::SetVariable(stage->environment, "QEL_DEMO_INSTALL_PAUSE_MS", std::to_string(kInstallPauseMs));
  }
  // Baselines come last, after every file and server is in place, so that set-up itself never
  // counts as damage or as an alert.
  stage->alerts_before = support_->Alerts().size();
  stage->before = files::TakeSnapshot(stage->installation->root());
  stage->local_ini_before = files::ReadWholeFile(stage->installation->LocalIni());
  return stage;
}

void FaultMatrix::ServeUpdate(Stage& stage, const Scenario& scenario, std::vector<std::string>& local_ini) {
  // Only faults in the configuration, the listed program or the certificate need a fault update
  // server; every other place keeps nginx.
  const bool faulty = scenario.place == Place::kConfiguration || scenario.place == Place::kListedProgram ||
                      scenario.place == Place::kCertificate;
  if (!faulty) {
    // nginx at the default location; over https named by the local INI.
    if (scenario.via == Via::kHttps) local_ini.push_back("SERVERPATH=" + nginx_->HttpsUrl(demo::kLowerCaseServerFolder));
    return;
  }
  stage.update_server = std::make_unique<FaultServer>();
  FaultServer& server = *stage.update_server;
  server.SetScript(FaultServer::Status(404, "Not Found", "<h1>Not Found</h1>"));
  const std::map<std::string, std::string> bodies = {
      {kConfigurationPath, demo::ServerIniText(demo::StandardOffer())},
      {ServedPath(demo::kStarter), files::ReadWholeFile(QEL_DEMO_STARTER_NEW_PATH)},
      {ServedPath(demo::kScriptUpdater), files::ReadWholeFile(QEL_DEMO_SCRIPT_UPDATER_PATH)}};
  for (const auto& [path, body] : bodies) server.SetScript(path, FaultServer::Status(200, "OK", body));
  const std::string faulty_path =
      scenario.place == Place::kConfiguration ? kConfigurationPath : ServedPath(demo::kScriptUpdater);
  // An answer builds the faulty reply from the correct body; when a later_answer is also given,
  // the path is scripted with both answers instead of the single one.
  if (scenario.answer) server.SetScript(faulty_path, scenario.answer(bodies.at(faulty_path)));
  if (scenario.answer && scenario.later_answer) {
    const std::string& body = bodies.at(faulty_path);
    server.SetScripts(faulty_path, {scenario.answer(body), scenario.later_answer(body)});
  }

  if (scenario.via == Via::kHttp) {
    local_ini.push_back("SERVERPATH=" + server.Url("/"));
    return;
  }
  // Over https a relay in front of the fault server presents the certificate, always with the same
  // key; a certificate fault only picks which certificate.
  std::string certificate = certificates_.server_certificate_file;
  if (scenario.place == Place::kCertificate) {
    switch (scenario.certificate_fault) {
      case CertificateFault::kWrongHost:
        certificate = certificates_.wrong_host_certificate_file;
        break;
      case CertificateFault::kExpired:
        certificate = certificates_.expired_certificate_file;
        break;
      case CertificateFault::kUnknownAuthority:
        certificate = certificates_.unknown_authority_certificate_file;
        break;
    }
  }
  stage.update_relay = std::make_unique<net::TlsRelay>(server.port(), certificate, certificates_.server_key_file);
  local_ini.push_back("SERVERPATH=" + stage.update_relay->Url("/"));
}

// Runs before the installation is built, so the support URL it writes into the stage's deployment
// is the one the installation gets; the fault server's only script is scenario.answer applied to
// an empty body.
void FaultMatrix::ServeSupport(Stage& stage, const Scenario& scenario) {
  stage.support_server = std::make_unique<FaultServer>();
  stage.support_server->SetScript(scenario.answer(""));
  if (scenario.via == Via::kHttp) {
    stage.deployment.support_server_base_url = stage.support_server->Url("");
    return;
  }
  stage.support_relay = std::make_unique<net::TlsRelay>(stage.support_server->port(),
                                                        certificates_.server_certificate_file,
                                                        certificates_.server_key_file);
  stage.deployment.support_server_base_url = stage.support_relay->Url("");
}

void FaultMatrix::UseProxy(Stage& stage, const Scenario& scenario) {
  std::string address;
  // A port taken from FreeLoopbackPort with no server started on it, so connections to it are
  // refused.
  if (scenario.proxy_fault == ProxyFault::kRefusesConnections) {
    address = "127.0.0.1:" + std::to_string(net::FreeLoopbackPort());
  } else {
    stage.proxy_server = std::make_unique<FaultServer>();
    // Otherwise a fault server plays the proxy, answering 403 or resetting the connection.
    stage.proxy_server->SetScript(scenario.proxy_fault == ProxyFault::kForbidden
                                      ? FaultServer::Status(403, "Forbidden", "<h1>Forbidden</h1>")
                                      : FaultServer::Script{"", FaultServer::Ending::kReset});
    address = "127.0.0.1:" + std::to_string(stage.proxy_server->port());
  }
  processes::SetVariable(stage.environment, "http_proxy", "http://" + address + "/");
  processes::SetVariable(stage.environment, "https_proxy", "http://" + address + "/");
}

std::vector<FaultMatrix::ProgramRun> FaultMatrix::RunOnce(Stage& stage, int copies, int kill_after_ms) {
  std::vector<std::unique_ptr<processes::ChildProcess>> programs;
  std::vector<std::string> outputs;
  for (int i = 0; i < copies; ++i) {
    // Numbers start at 1 and keep rising across runs of the same stage, so the rerun after a kill
    // writes new output files.
    outputs.push_back(stage.folder.File("output-" + std::to_string(++stage.runs) + ".txt"));
    programs.push_back(std::make_unique<processes::ChildProcess>(std::vector<std::string>{stage.installation->Program()},
                                                            stage.environment, outputs.back()));
  }
  std::vector<ProgramRun> runs(programs.size());
  // Only the first copy is killed, and only if it is still running when the delay ends; a copy
  // that already exited keeps its normal outcome.
  if (kill_after_ms >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kill_after_ms));
    if (programs[0]->Running()) {
      programs[0]->Signal(SIGKILL);
      runs[0].killed = true;
      runs[0].killed_after_ms = kill_after_ms;
    }
  }
  // Each wait gets the slack plus kHangMs, e.g. 2 s of slack gives 32000 ms; the waits run one
  // after another, so a later copy may get longer in all.
  const int wait_ms = static_cast<int>(slack_seconds_ * 1000) + kHangMs;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    runs[i].result = programs[i]->Wait(wait_ms);
    runs[i].output = files::ReadWholeFile(outputs[i]);
  }
  return runs;
}

InstallationCheck FaultMatrix::CheckFor(const Stage& stage) const {
  InstallationCheck check;
  check.root = stage.installation->root();
  const std::string program = demo::kProgramName;
  check.state_files = {Updates(program + "_Local.ini"), Updates(program + "Params.ini"), Updates(program + ".log"),
                       Updates(program + ".lock")};
  check.local_ini = Updates(program + "_Local.ini");
  // Each file that a complete update must leave matching the offer, paired with the state the
  // constructor took of the offered file.
  check.complete = {{Updates(demo::kStarter), offered_starter_},
                    {Updates(demo::kScriptUpdater), offered_script_updater_},
                    // The demo's installer step installs itself as the product.
                    {std::string("Admin/") + demo::kInstaller, offered_script_updater_}};
  return check;
}

void FaultMatrix::Judge(Stage& stage, const std::vector<ProgramRun>& runs, bool count_stray, Findings& findings) {
  // Installed means the installer under Admin now has the offered version; this decides between
  // updated and unchanged, or updated with error and failed.
  const bool installed =
      files::StateOf(stage.installation->Admin(demo::kInstaller)).version == demo::kOfferedVersion;
  std::vector<std::string> outcomes;
  int not_refused = 0;
  for (const ProgramRun& run : runs) {
    outcomes.push_back(run.killed ? "killed after " + std::to_string(run.killed_after_ms) + " ms"
                                  : OutcomeOf(run.result, installed));
    if (!run.killed) findings.longest_seconds = std::max(findings.longest_seconds, run.result.seconds);
    if (outcomes.back() != kRefused) ++not_refused;
  }
  // Sorting makes two copies read the same whichever finishes first, e.g. "refused + updated".
  std::sort(outcomes.begin(), outcomes.end());
  for (std::size_t i = 0; i < outcomes.size(); ++i) findings.outcome += (i > 0 ? " + " : "") + outcomes[i];
  findings.alerting_runs += not_refused;
  findings.error_line = ErrorLine(runs.back().output);
  findings.output = runs.back().output;

  // The listed program may start once per run, and only from the file the
  // update placed whole; the old copy never.
  const std::vector<std::string> starts = Lines(stage.start_record);
  int old_copy = 0;
  int program = 0;
  // Starting at starts_seen keeps the start lines of an earlier kill run on this stage from being
  // judged twice.
  for (std::size_t i = stage.starts_seen; i < starts.size(); ++i) {
    // A line beginning with "companion" is a start of the old copy; any other line is a start of
    // the listed program.
    ++(starts[i].starts_with("companion") ? old_copy : program);
  }
  stage.starts_seen = starts.size();
  const bool placed_whole =
      files::StateOf(stage.installation->Updates(demo::kScriptUpdater)) == offered_script_updater_;
  // Every old-copy start is wrong; listed-program starts are wrong beyond one per run that was not
  // refused, and all are wrong when the file was not placed whole. With two runs, one refused, the
  // file whole and two starts, 2 minus 1 leaves one wrong run.
  findings.wrong_runs += old_copy + std::max(0, program - (placed_whole ? not_refused : 0));

  // With a fault support server only the alert requests it received count as attempts, and alerts
  // stays 0.
  if (stage.support_server) {
    // A fault server acknowledges nothing.
    const auto requests = stage.support_server->requests();
    findings.alert_attempts = static_cast<int>(std::count_if(
        requests.begin(), requests.end(), [](const std::string& request) { return request.starts_with(kAlertRequest); }));
  } else {
    const auto alerts = support_->Alerts();
    findings.alert_attempts = static_cast<int>(alerts.size() - stage.alerts_before);
    findings.alerts = static_cast<int>(
        std::count_if(alerts.begin() + static_cast<std::ptrdiff_t>(stage.alerts_before), alerts.end(),
                      [](const testing::ReceivedPost& alert) { return alert.valid; }));
  }

  // Compares the installation with the snapshot taken before any run; corrupted files add up
  // across the kill run and the final run, while stray files come from the final run only.
  const Damage damage = Inspect(CheckFor(stage), stage.before, stage.local_ini_before);
  auto& corrupted = findings.damage.corrupted;
  corrupted.insert(corrupted.end(), damage.corrupted.begin(), damage.corrupted.end());
  if (count_stray) findings.damage.stray = damage.stray;
}

}  // namespace qel::faults
