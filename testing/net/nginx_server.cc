/*
 * Runs nginx as a child process in a temporary folder of its own. The constructor picks the free
 * loopback ports, creates the served root and the temp folder, writes nginx.conf and starts the
 * process, then waits until each port accepts connections. Requests and ConnectionCount read the
 * access log written in the "counted" format. ErrorLog joins the error log with the process's
 * captured output for failure messages.
 */
#include "testing/net/nginx_server.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "testing/net/ports.h"

namespace qel::net {

NginxServer::NginxServer(NginxOptions options) : http_port_(FreeLoopbackPort()) {
  // Both files must be set. Otherwise https_port_ stays 0, which WriteConfig and https_port() read
  // as "no https".
  const bool https = !options.certificate_file.empty() && !options.key_file.empty();
  if (https) https_port_ = FreeLoopbackPort();
  std::filesystem::create_directories(root());
  // Made before nginx starts, since the configuration points every temporary path into it.
  std::filesystem::create_directories(folder_.File("temp"));
  WriteConfig(options);
  process_ = std::make_unique<ServerProcess>(
      std::vector<std::string>{"nginx", "-p", folder_.path(), "-c", folder_.File("nginx.conf"), "-e",
                               folder_.File("error.log")},
      folder_.File("nginx.out"));
  // Each listener gets up to 10 seconds, and the error text carries nginx's own logs.
  if (!WaitForLoopbackPort(http_port_, 10000) || (https && !WaitForLoopbackPort(https_port_, 10000))) {
    throw std::runtime_error("nginx did not start: " + ErrorLog());
  }
}

NginxServer::~NginxServer() = default;

void NginxServer::WriteConfig(const NginxOptions& options) {
  const std::string temp = folder_.File("temp");
  std::ofstream out(folder_.File("nginx.conf"));
  // Workers of a root master would otherwise run as nobody, who cannot
  // read the private temporary folder.
  if (geteuid() == 0) out << "user root root;\n";
  // "daemon off" keeps the master as the started process itself. The "counted" format writes
  // "$connection $request", which is the layout Requests() and ConnectionCount() split.
  out << "daemon off;\n"
      << "worker_processes 1;\n"
      << "pid " << folder_.File("nginx.pid") << ";\n"
      << "error_log " << folder_.File("error.log") << " warn;\n"
      << "events { worker_connections 64; }\n"
      << "http {\n"
      << "  log_format counted '$connection $request';\n"
      << "  access_log " << folder_.File("access.log") << " counted;\n"
      << "  client_body_temp_path " << temp << "/body;\n"
      << "  proxy_temp_path " << temp << "/proxy;\n"
      << "  fastcgi_temp_path " << temp << "/fastcgi;\n"
      << "  uwsgi_temp_path " << temp << "/uwsgi;\n"
      << "  scgi_temp_path " << temp << "/scgi;\n"
      << "  default_type application/octet-stream;\n"
      << "  sendfile on;\n"
      << "  server {\n"
      << "    listen 127.0.0.1:" << http_port_ << ";\n";
  if (https_port_ != 0) {
    out << "    listen 127.0.0.1:" << https_port_ << " ssl;\n"
        << "    ssl_certificate " << options.certificate_file << ";\n"
        << "    ssl_certificate_key " << options.key_file << ";\n";
  }
  out << "    root " << root() << ";\n"
      << "  }\n"
      << "}\n";
}

std::string NginxServer::HttpUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + path;
}

std::string NginxServer::HttpsUrl(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(https_port_) + path;
}

std::vector<std::string> NginxServer::Requests() const {
  std::vector<std::string> lines;
  // Read afresh on each call, so it holds only what nginx has written so far.
  std::ifstream log(folder_.File("access.log"));
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

std::size_t NginxServer::ConnectionCount() const {
  std::set<std::string> connections;
  // Counts the distinct numbers before the first blank: "3 GET /a", "3 GET /b" and "4 GET /c" give
  // 2.
  for (const std::string& line : Requests()) connections.insert(line.substr(0, line.find(' ')));
  return connections.size();
}

std::string NginxServer::ErrorLog() const {
  std::ostringstream text;
  std::ifstream log(folder_.File("error.log"));
  text << log.rdbuf();
  std::ifstream out(folder_.File("nginx.out"));
  text << out.rdbuf();
  return text.str();
}

}  // namespace qel::net
