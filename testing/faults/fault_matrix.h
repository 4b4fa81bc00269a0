#pragma once

#include <memory>
#include <random>
#include <string>

#include "platform/posix/posix_clock.h"
#include "testing/demo/demo_installation.h"
#include "testing/faults/fault_scenarios.h"
#include "testing/faults/installation_check.h"
#include "testing/files/file_snapshot.h"
#include "testing/net/nginx_server.h"
#include "testing/net/temp_dir.h"
#include "testing/net/test_certificates.h"
#include "testing/support_server/support_server.h"

namespace qel::faults {

// What one scenario's runs did.
struct Findings {
  // The runs' outcomes: "failed", "refused + updated",
  // "killed after 0.42 s, then updated".
  std::string outcome;
  bool expected = false;  // the (last) run's outcome is one the scenario allows
  Damage damage;
  // Starts of a program that should not have run: the old copy that the
  // update replaces, or the listed program when it was not placed whole.
  int wrong_runs = 0;
  int alerts = 0;          // alerts the support server acknowledged
  int alert_attempts = 0;  // alerts the support server received
  int alerting_runs = 0;   // runs that may deliver one (a refused copy may not)
  double longest_seconds = 0;  // of the runs not killed
  double bound_seconds = 0;    // the scenario's time limits plus the slack
  std::string error_line;      // the first error line of the last run
  std::string output;          // all that the last run wrote

  bool Clean() const {
    return expected && damage.corrupted.empty() && damage.stray.empty() && wrong_runs == 0 &&
           alerts <= alerting_runs && longest_seconds <= bound_seconds;
  }
};

// Runs the built program on a fresh demo installation per scenario
// against nginx, the reference support server, fault servers and, for
// https, TLS relays in front of them, all on 127.0.0.1.
class FaultMatrix {
 public:
  FaultMatrix(const Limits& limits, double slack_seconds, unsigned seed);
  ~FaultMatrix();
  FaultMatrix(const FaultMatrix&) = delete;
  FaultMatrix& operator=(const FaultMatrix&) = delete;

  Findings Run(const Scenario& scenario);

 private:
  struct Stage;
  struct ProgramRun;

  std::unique_ptr<Stage> Prepare(const Scenario& scenario);
  void ServeUpdate(Stage& stage, const Scenario& scenario, std::vector<std::string>& local_ini);
  void ServeSupport(Stage& stage, const Scenario& scenario);
  void UseProxy(Stage& stage, const Scenario& scenario);
  // Runs `copies` copies at once; with `kill_after_ms` >= 0 the (one) copy
  // is killed after that long.
  std::vector<ProgramRun> RunOnce(Stage& stage, int copies, int kill_after_ms);
  // Adds what `runs` did to `findings`; stray files count unless the runs
  // were killed (the next run may clean up after them).
  void Judge(Stage& stage, const std::vector<ProgramRun>& runs, bool count_stray, Findings& findings);
  InstallationCheck CheckFor(const Stage& stage) const;
  int KillDelayMs();

  const Limits limits_;
  const double slack_seconds_;
  std::mt19937 random_;
  net::TempDir folder_;
  net::TestCertificates certificates_;
  std::unique_ptr<net::NginxServer> nginx_;
  platform::PosixClock clock_;
  demo::DeploymentValues deployment_;
  std::unique_ptr<testing::SupportServer> support_;
  // What the update server offers, complete.
  files::FileState offered_starter_;
  files::FileState offered_script_updater_;
  // The length of a run without a fault, measured once: kills fall within it.
  double undisturbed_seconds_ = 0;
};

}  // namespace qel::faults
