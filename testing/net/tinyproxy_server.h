#pragma once

#include <memory>
#include <string>

#include "testing/net/server_process.h"
#include "testing/net/temp_dir.h"

namespace qel::net {

// tinyproxy on a free port of 127.0.0.1 with a configuration of its own
// (plain http forwarding and CONNECT tunnels to any port, clients from
// 127.0.0.1 only), stopped on destruction.
class TinyproxyServer {
 public:
  // Raises std::runtime_error when tinyproxy does not come up.
  TinyproxyServer();
  ~TinyproxyServer();
  TinyproxyServer(const TinyproxyServer&) = delete;
  TinyproxyServer& operator=(const TinyproxyServer&) = delete;

  std::string host() const { return "127.0.0.1"; }
  int port() const { return port_; }
  // "127.0.0.1:<port>"
  std::string HostAndPort() const;
  // tinyproxy's log so far: one line per request, CONNECT included.
  std::string Log() const;

 private:
  TempDir folder_;
  int port_ = 0;
  std::unique_ptr<ServerProcess> process_;
};

}  // namespace qel::net
