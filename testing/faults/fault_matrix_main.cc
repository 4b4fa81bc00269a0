// The fault matrix: the built program, on a fresh demo installation per
// scenario, against servers that misbehave over http and https (resets,
// early closes, conflicting lengths, bad chunking, drips, stalls, proxies
// that refuse, bad certificates, oversize answers), two copies at once and
// kills at random moments. Prints one row per scenario: its outcome, the
// files corrupted and left behind, the programs started that should not
// have been, the alerts sent, and its time against its bound (the time
// limits the fault can use, plus a slack).
//   qel_fault_matrix [--kills N] [--slack SECONDS] [--seed N] [--only TEXT] [--details]
// Exit status 0 when every row is clean, 1 otherwise, 2 on a bad argument.
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "testing/faults/fault_matrix.h"
#include "testing/faults/result_table.h"

namespace {

struct Options {
  int kills = 10;
  double slack_seconds = 2;
  unsigned seed = std::random_device{}();
  std::string only;
  bool details = false;
};

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "qel_fault_matrix: " << problem
            << "\nusage: qel_fault_matrix [--kills N] [--slack SECONDS] [--seed N] [--only TEXT] [--details]\n";
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--kills" && has_value) {
      options.kills = std::atoi(argv[++i]);
    } else if (arg == "--slack" && has_value) {
      options.slack_seconds = std::atof(argv[++i]);
    } else if (arg == "--seed" && has_value) {
      options.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--only" && has_value) {
      options.only = argv[++i];
    } else if (arg == "--details") {
      options.details = true;
    } else {
      Usage("unexpected argument " + arg);
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // The TLS relays write to clients that may have left.
  signal(SIGPIPE, SIG_IGN);
  const Options options = ParseOptions(argc, argv);
  const qel::faults::Limits limits;
  std::cout << "Fault matrix (seed " << options.seed << "; HttpTimeoutMs " << limits.http_timeout_ms
            << ", RequestDeadlineMs " << limits.request_deadline_ms << ", LowSpeedWindowMs "
            << limits.low_speed_window_ms << ", slack " << options.slack_seconds << " s)\n\n";
  try {
    qel::faults::FaultMatrix matrix(limits, options.slack_seconds, options.seed);
    qel::faults::ResultTable table(std::cout, options.details);
    table.PrintHeader();
    for (const auto& scenario : qel::faults::AllScenarios(limits, options.kills)) {
      if (scenario.name.find(options.only) == std::string::npos) continue;
      table.PrintRow(scenario, matrix.Run(scenario));
    }
    return table.PrintSummary() ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "qel_fault_matrix: " << error.what() << "\n";
    return 1;
  }
}
