#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "benchmarks/program/download_watch.h"
#include "platform/posix/posix_clock.h"
#include "testing/demo/demo_installation.h"
#include "testing/net/nginx_server.h"
#include "testing/net/temp_dir.h"
#include "testing/processes/child_process.h"
#include "testing/support_server/support_server.h"

namespace qel::bench {

// One measured run.
struct Sample {
  double whole = 0;         // seconds from start to exit
  double download = 0;  // seconds from the first listed file's download to the last file in place
  double peak_mib = 0;
  std::size_t connections = 0;  // connections to the update server
};

// What the update server offers: the listed files in order, each newer
// than the copy that an installation holds before a run (if any).
struct Workload {
  std::vector<std::string> files;
  std::string stale_content;  // each file's copy before a run; empty: none
  std::uintmax_t bytes = 0;   // of all files
};

// The program against nginx and the reference support server on
// 127.0.0.1, with the curl command-line tool on the same server for
// comparison. Each program run gets a fresh installation. Every failed run
// raises std::runtime_error.
class ProgramBench {
 public:
  ProgramBench();

  // Offers one file of `size_mib` MiB, which no installation holds yet.
  Workload OfferBigFile(int size_mib);
  // Offers `count` files of `size` bytes, each newer than the installation's copy.
  Workload OfferSmallFiles(int count, std::size_t size);

  // One curl process fetching every file of `workload`.
  Sample Curl(const Workload& workload);
  // The program on `workload`, without a window, or on `display`.
  Sample Program(const Workload& workload, const std::string& display = "");
  // Whether this benchmark was built beside a Windows build.
  static bool HasWindowsProgram();
  // The Windows program on `workload` under Wine, without a window; its
  // peak memory is that of the Wine process it runs in.
  Sample WindowsProgram(const Workload& workload);

  // Seconds from starting a process to its first request reaching a
  // server: the program's for the configuration, curl's for a file.
  double ProgramStartToFirstRequest();
  double CurlStartToFirstRequest();

 private:
  std::string FileUrl(const std::string& name) const;
  std::size_t ConnectionsSince(std::size_t first_request) const;
  // `program_file` with `companions` in a fresh installation on `workload`,
  // started through `launcher` (empty: directly).
  Sample RunProgram(const Workload& workload, const std::string& display, const std::string& program_file,
                    const demo::CompanionPrograms& companions, const std::vector<std::string>& launcher);
  void CloseWhenDone(processes::ChildProcess& program, const std::string& display, const DownloadWatch& watch,
                     std::size_t alerts_before);

  net::TempDir temp_;
  net::NginxServer nginx_;
  platform::PosixClock clock_;
  demo::DeploymentValues deployment_;
  testing::SupportServer support_;
};

}  // namespace qel::bench
