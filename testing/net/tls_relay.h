#pragma once

#include <openssl/types.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qel::net {

// A TLS front on a free port of 127.0.0.1 for a plain TCP server of this
// machine (a FaultServer): each connection's TLS ends here and its bytes go
// on, both ways, over a connection of its own to the backend. The backend's
// faults reach an https client as a TLS server would show them: an orderly
// close becomes a TLS close, a reset a TCP reset without one, silence
// stays silence. Each connection is served by a thread of its own. The
// process must ignore SIGPIPE (TLS writes to a client that left raise it).
class TlsRelay {
 public:
  // Raises std::runtime_error when it cannot listen or load the PEM files.
  TlsRelay(int backend_port, const std::string& certificate_file, const std::string& key_file);
  // Ends every connection and waits for its thread.
  ~TlsRelay();
  TlsRelay(const TlsRelay&) = delete;
  TlsRelay& operator=(const TlsRelay&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:<port>" + path
  std::string Url(const std::string& path) const;

 private:
  void Accept();
  void Serve(int client);
  // Relays until either side ends; true when the backend reset its side.
  bool Relay(SSL* ssl, int client, int backend);
  void Forget(int client);

  const int backend_port_;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::set<int> open_clients_;
};

}  // namespace qel::net
