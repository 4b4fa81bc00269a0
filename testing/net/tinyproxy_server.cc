/*
 * Runs a tinyproxy instance for tests. It writes the proxy's configuration into a private
 * temporary folder, starts it through ServerProcess and blocks until its port accepts connections.
 */
#include "testing/net/tinyproxy_server.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "testing/net/ports.h"

namespace qel::net {

TinyproxyServer::TinyproxyServer() : port_(FreeLoopbackPort()) {
  const std::string config = folder_.File("tinyproxy.conf");
  std::ofstream out(config);
  out << "Port " << port_ << "\n"
      << "Listen 127.0.0.1\n"
      << "Timeout 30\n"
      << "LogFile \"" << folder_.File("tinyproxy.log") << "\"\n"
      << "LogLevel Info\n"
      << "PidFile \"" << folder_.File("tinyproxy.pid") << "\"\n"
      << "MaxClients 20\n"
      << "Allow 127.0.0.1\n"
      << "ViaProxyName \"tinyproxy\"\n";
  // Without ConnectPort lines CONNECT is allowed to every port.
  if (geteuid() == 0) out << "User root\nGroup root\n";
  // Closed before the spawn, so tinyproxy reads the whole file.
  out.close();
  // -d keeps tinyproxy in the foreground, so the spawned pid is the proxy itself and ServerProcess
  // can signal and reap it.
  process_ = std::make_unique<ServerProcess>(std::vector<std::string>{"tinyproxy", "-d", "-c", config},
                                             folder_.File("tinyproxy.out"));
  if (!WaitForLoopbackPort(port_, 10000)) throw std::runtime_error("tinyproxy did not start: " + Log());
}

// Members are destroyed in reverse order, so tinyproxy is stopped before its folder is removed.
TinyproxyServer::~TinyproxyServer() = default;

std::string TinyproxyServer::HostAndPort() const { return host() + ":" + std::to_string(port_); }

std::string TinyproxyServer::Log() const {
  std::ifstream in(folder_.File("tinyproxy.log"));
  std::ostringstream text;
  text << in.rdbuf();
  std::ifstream out(folder_.File("tinyproxy.out"));
  text << out.rdbuf();
  return text.str();
}

}  // namespace qel::net
