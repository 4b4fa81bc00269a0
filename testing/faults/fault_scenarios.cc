#include "testing/faults/fault_scenarios.h"

#include <algorithm>
#include <cstdio>

namespace qel::faults {
namespace {

using net::FaultServer;
using Ending = FaultServer::Ending;
using Answer = std::function<FaultServer::Script(const std::string&)>;

// A pause between dripped bytes far below any speed floor.
constexpr int kDripPauseMs = 100;
// An idle transfer's time-out is checked about once a second.
constexpr int kIdleCheckMs = 1000;
// A listed file's transfer that ends early is tried this often in all (the
// deployment's default), waiting this long in all between the tries.
constexpr int kDownloadAttempts = 3;
constexpr int kWaitsBetweenTriesMs = 1000 + 2000;

// How long a silent server holds one request.
int StallLimitMs(const Limits& limits, bool has_deadline) {
  const int idle = limits.http_timeout_ms + kIdleCheckMs;
  return has_deadline ? std::min(idle, limits.request_deadline_ms) : idle;
}

std::string Head(std::size_t declared, const std::string& extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n" + extra +
         "Content-Length: " + std::to_string(declared) + "\r\n\r\n";
}

// The listed file's validator, for its continued transfers.
const std::string kETag = "\"fault-matrix-1\"";

std::string ChunkedBody(const std::string& body) {
  constexpr std::size_t kChunk = 1000;
  std::string bytes;
  for (std::size_t at = 0; at < body.size(); at += kChunk) {
    const std::string chunk = body.substr(at, kChunk);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    bytes += size + chunk + "\r\n";
  }
  return bytes + "0\r\n\r\n";
}

// The fault server closes every connection after its answer, and says so.
const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";

struct Fault {
  std::string name;
  Answer answer;
  std::vector<std::string> expected;
  // Which bound ends it: 0 when the server ends it at once.
  int limit_ms = 0;
  // Set: the answer to every later request.
  Answer later = {};
};

// A listed file's answer cut half-way by `ending`, from a server that
// names the file's version and then honours ranges: the run's next try
// continues the file and the update goes through.
Fault CutThenContinued(const std::string& name, Ending ending) {
  return {name + ", then resumed",
          [ending](const std::string& body) {
            return FaultServer::Script{Head(body.size(), "ETag: " + kETag + "\r\n") + body.substr(0, body.size() / 2),
                                       ending};
          },
          {kUpdated},
          0,
          [](const std::string& body) { return FaultServer::Ranged(body, kETag); }};
}

std::vector<Fault> AnswerFaults(const Limits& limits, Place place) {
  const bool configuration = place == Place::kConfiguration;
  const std::vector<std::string> failed = {kFailed};
  // A conflict the client may settle either way, as long as it stays sound.
  const std::vector<std::string> either = {kUpdated, kFailed};
  std::vector<Fault> faults = {
      {"reset before the answer", [](const std::string&) { return FaultServer::Script{"", Ending::kReset}; }, failed},
      {"reset after the headers",
       [](const std::string& body) { return FaultServer::Script{Head(body.size()), Ending::kReset}; }, failed},
      {"reset mid-body",
       [](const std::string& body) {
         return FaultServer::Script{Head(body.size()) + body.substr(0, body.size() / 2), Ending::kReset};
       },
       failed},
      {"close before the declared length",
       [](const std::string& body) {
         return FaultServer::Script{Head(body.size()) + body.substr(0, body.size() / 2), Ending::kClose};
       },
       failed},
      {"two different lengths",
       [](const std::string& body) {
         return FaultServer::Script{"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\nContent-Length: " +
                                        std::to_string(body.size() + 7) + "\r\n\r\n" + body,
                                    Ending::kClose};
       },
       either},
      {"a length and chunked",
       [](const std::string& body) {
         return FaultServer::Script{"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                        std::to_string(body.size() / 2) + "\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                        ChunkedBody(body),
                                    Ending::kClose};
       },
       either},
      // A body that only the close ends cannot be told from a cut one.
      {"no length, end at the close", [](const std::string& body) { return FaultServer::BodyUntilClose(body); },
       failed},
      {"bad chunk size",
       [](const std::string& body) {
         return FaultServer::Script{kChunkedHead + "zz\r\n" + body + "\r\n0\r\n\r\n", Ending::kClose};
       },
       failed},
      {"chunks cut off before the last",
       [](const std::string& body) {
         const std::string chunks = ChunkedBody(body);
         return FaultServer::Script{kChunkedHead + chunks.substr(0, chunks.size() / 2), Ending::kClose};
       },
       failed},
      {"stall after the headers",
       [](const std::string& body) { return FaultServer::StallAfterHeaders(body.size()); }, failed,
       StallLimitMs(limits, configuration)},
      {"drip, one byte per 100 ms", [](const std::string&) { return FaultServer::Drip(kDripPauseMs); }, failed,
       configuration ? limits.request_deadline_ms : limits.low_speed_window_ms},
      {"not found", [](const std::string&) { return FaultServer::Status(404, "Not Found", "<h1>Not Found</h1>"); },
       failed},
  };
  if (!configuration) {
    // Each try of a listed file may wait its bound out again.
    for (Fault& fault : faults) fault.limit_ms = kDownloadAttempts * fault.limit_ms + kWaitsBetweenTriesMs;
    faults.push_back(CutThenContinued("reset mid-body", Ending::kReset));
    faults.push_back(CutThenContinued("early close", Ending::kClose));
  }
  // Listed files have no size bound: only the configuration can be oversize.
  if (configuration) {
    faults.push_back({"endless, over the size limit",
                      [](const std::string&) { return FaultServer::Endless(std::nullopt); }, failed});
  }
  return faults;
}

std::vector<Fault> SupportFaults(const Limits& limits) {
  // The update is done before the report: the report's failure is the run's error.
  const std::vector<std::string> reported = {kUpdatedWithError};
  // The status upload, then the run's alert from each place of the run
  // that may send it while none was delivered.
  constexpr int kRequests = 1 + kAlertAttemptsPerFailedRun;
  return {
      {"reset before the answer", [](const std::string&) { return FaultServer::Script{"", Ending::kReset}; },
       reported},
      {"endless, over the size limit", [](const std::string&) { return FaultServer::Endless(std::nullopt); },
       reported},
      {"drip, one byte per 100 ms", [](const std::string&) { return FaultServer::Drip(kDripPauseMs); }, reported,
       kRequests * limits.request_deadline_ms},
      {"stall after the headers", [](const std::string&) { return FaultServer::StallAfterHeaders(100); }, reported,
       kRequests * StallLimitMs(limits, true)},
  };
}

void AddAnswerScenarios(std::vector<Scenario>& scenarios, const Limits& limits, Place place, const std::string& what) {
  const auto faults = place == Place::kSupport ? SupportFaults(limits) : AnswerFaults(limits, place);
  for (Via via : {Via::kHttp, Via::kHttps}) {
    for (const Fault& fault : faults) {
      Scenario scenario{.name = what + ": " + fault.name, .via = via, .place = place, .answer = fault.answer};
      scenario.expected = fault.expected;
      scenario.limit_ms = fault.limit_ms;
      scenario.later_answer = fault.later;
      scenarios.push_back(scenario);
    }
  }
}

}  // namespace

std::vector<Scenario> AllScenarios(const Limits& limits, int kills) {
  std::vector<Scenario> scenarios;
  for (Via via : {Via::kHttp, Via::kHttps}) {
    Scenario fine{.name = "no fault", .via = via};
    fine.expected = {kUpdated};
    scenarios.push_back(fine);
  }
  AddAnswerScenarios(scenarios, limits, Place::kConfiguration, "configuration");
  AddAnswerScenarios(scenarios, limits, Place::kListedProgram, "listed program");
  AddAnswerScenarios(scenarios, limits, Place::kSupport, "support server");
  const std::pair<ProxyFault, std::string> proxy_faults[] = {{ProxyFault::kRefusesConnections, "refuses connections"},
                                                             {ProxyFault::kForbidden, "answers 403"},
                                                             {ProxyFault::kResets, "resets every connection"}};
  for (Via via : {Via::kHttp, Via::kHttps}) {
    for (const auto& [fault, name] : proxy_faults) {
      Scenario scenario{.name = "proxy: " + name, .via = via, .place = Place::kProxy};
      scenario.proxy_fault = fault;
      scenario.expected = {kFailed};
      scenarios.push_back(scenario);
    }
  }
  const std::pair<CertificateFault, std::string> certificate_faults[] = {
      {CertificateFault::kWrongHost, "for another host"},
      {CertificateFault::kExpired, "expired"},
      {CertificateFault::kUnknownAuthority, "from an unknown authority"}};
  for (const auto& [fault, name] : certificate_faults) {
    Scenario scenario{.name = "certificate: " + name, .via = Via::kHttps, .place = Place::kCertificate};
    scenario.certificate_fault = fault;
    scenario.expected = {kFailed};
    scenarios.push_back(scenario);
  }
  Scenario two{.name = "two copies at once"};
  two.kind = RunKind::kTwoCopies;
  two.expected = {kOneUpdatedOneRefused};
  two.limit_ms = kInstallPauseMs;
  scenarios.push_back(two);
  for (int i = 0; i < kills; ++i) {
    Scenario kill{.name = "kill at a random moment"};
    kill.kind = RunKind::kKill;
    kill.expected = {kUpdated};
    scenarios.push_back(kill);
  }
  return scenarios;
}

}  // namespace qel::faults
