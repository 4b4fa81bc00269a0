#pragma once

#include <functional>
#include <string>
#include <vector>

#include "testing/net/fault_server.h"

namespace qel::faults {

enum class Via { kHttp, kHttps };

// Where a scenario's fault sits.
enum class Place {
  kNowhere,        // every server behaves
  kConfiguration,  // the update server's answer for the server configuration
  kListedProgram,  // its answer for the listed program that the run starts
  kSupport,        // the support server's answers (status upload and alert)
  kProxy,          // the system proxy
  kCertificate,    // the update server's certificate
};

enum class ProxyFault { kRefusesConnections, kForbidden, kResets };
enum class CertificateFault { kWrongHost, kExpired, kUnknownAuthority };

enum class RunKind {
  kOne,        // one run
  kTwoCopies,  // two copies started at once in the same folder
  kKill,       // a run killed at a random moment, then a run to its end
};

// The bounds the matrix's deployment sets, small so that a fault that
// waits them out costs seconds.
struct Limits {
  int http_timeout_ms = 3000;
  int request_deadline_ms = 4000;
  int min_bytes_per_second = 1024;
  int low_speed_window_ms = 3000;
  int max_configuration_bytes = 64 * 1024;
  int max_reply_bytes = 4096;
};

struct Scenario {
  std::string name;
  Via via = Via::kHttp;
  Place place = Place::kNowhere;
  // The faulty answer made from the true one's body (kConfiguration,
  // kListedProgram, kSupport).
  std::function<net::FaultServer::Script(const std::string& body)> answer = {};
  // Set: only the first request gets `answer`, every later one this.
  std::function<net::FaultServer::Script(const std::string& body)> later_answer = {};
  ProxyFault proxy_fault = ProxyFault::kRefusesConnections;
  CertificateFault certificate_fault = CertificateFault::kWrongHost;
  RunKind kind = RunKind::kOne;
  // The outcomes of the (last) run that are right for this fault.
  std::vector<std::string> expected = {};
  // The time limits that the fault can make one run wait out, together.
  int limit_ms = 0;
};

// How long the demo's installer pauses in the two-copies scenario, so that
// the second copy starts while the first holds the folder.
inline constexpr int kInstallPauseMs = 1500;

// How often a run tries to send its alert when the support server never
// acknowledges one: from each place that may send it while none was
// delivered.
inline constexpr int kAlertAttemptsPerFailedRun = 6;

// Outcomes of one run of the program.
inline constexpr char kUpdated[] = "updated";                // ended well; the offered version is installed
inline constexpr char kUpdatedWithError[] = "updated, error";  // installed, then an error (the report failed)
inline constexpr char kFailed[] = "failed";                  // ended on an error; nothing installed
inline constexpr char kRefused[] = "refused";                // another copy held the folder
inline constexpr char kOneUpdatedOneRefused[] = "refused + updated";

// Every scenario, over http and https where both apply; `kills` runs of
// the random-kill scenario.
std::vector<Scenario> AllScenarios(const Limits& limits, int kills);

}  // namespace qel::faults
