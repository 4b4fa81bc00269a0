/*
 * Runs a private nginx on a free loopback port that serves root() with a per-connection
 * `limit_rate`. Its configuration, pid file, logs and temp folder all live in one temporary
 * folder. The access log format writes only `$body_bytes_sent`, one number per request, so
 * BytesSent can add the lines up. The constructor returns only once the port accepts connections
 * and throws otherwise.
 */
#include "benchmarks/patch/limited_nginx.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "testing/net/ports.h"

namespace qel::bench {

LimitedNginx::LimitedNginx(std::int64_t bytes_per_second) : port_(net::FreeLoopbackPort()) {
  std::filesystem::create_directories(root());
  std::filesystem::create_directories(folder_.File("temp"));
  {
    std::ofstream out(folder_.File("nginx.conf"));
    // When nginx runs as root its workers switch to another user; naming root keeps them able to
    // read the temporary folder.
    if (geteuid() == 0) out << "user root root;\n";
    // `daemon off` keeps nginx in the foreground, so the ServerProcess started below owns the
    // server process itself.
    out << "daemon off;\nworker_processes 1;\npid " << folder_.File("nginx.pid") << ";\n"
        << "error_log " << folder_.File("error.log") << " warn;\n"
        << "events { worker_connections 64; }\n"
        << "http {\n"
        << "  log_format sent '$body_bytes_sent';\n"
        << "  access_log " << folder_.File("access.log") << " sent;\n"
        << "  client_body_temp_path " << folder_.File("temp") << ";\n"
        << "  default_type application/octet-stream;\n"
        << "  server {\n"
        << "    listen 127.0.0.1:" << port_ << ";\n"
        << "    root " << root() << ";\n"
        << "    limit_rate " << bytes_per_second << ";\n"
        << "  }\n"
        << "}\n";
  }
  process_ = std::make_unique<net::ServerProcess>(
      std::vector<std::string>{"nginx", "-p", folder_.path(), "-c", folder_.File("nginx.conf"), "-e",
                               folder_.File("error.log")},
      folder_.File("nginx.out"));
  if (!net::WaitForLoopbackPort(port_, 10000)) throw std::runtime_error("the rate-limited nginx did not start");
}

std::uint64_t LimitedNginx::BytesSent() const {
  std::ifstream log(folder_.File("access.log"));
  std::uint64_t total = 0;
  // Reading stops at the first token that is not a number, or at the end of the log. A log that
  // does not exist yet gives 0.
  for (std::uint64_t bytes = 0; log >> bytes;) total += bytes;
  return total;
}

}  // namespace qel::bench
