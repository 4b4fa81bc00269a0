#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "testing/net/relay_front.h"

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
  // Destruction ends every connection and waits for its thread.
  TlsRelay(int backend_port, const std::string& certificate_file, const std::string& key_file);
  TlsRelay(const TlsRelay&) = delete;
  TlsRelay& operator=(const TlsRelay&) = delete;

  int port() const { return front_.port(); }
  // "https://127.0.0.1:<port>" + path
  std::string Url(const std::string& path) const;

 private:
  void Serve(int client, int stop);
  // Relays until either side ends or `stop` is readable; true when the
  // backend reset its side.
  bool Relay(SSL* ssl, int client, int backend, int stop);

  const int backend_port_;
  // Freed after the front has ended every connection that uses it.
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
  RelayFront front_;
};

}  // namespace qel::net
