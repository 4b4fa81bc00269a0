/*
 * Terminates TLS in front of a plain backend. For each client connection handed to Serve, it
 * completes the handshake, opens a new loopback connection to the backend and copies bytes both
 * ways until one side ends or the stop descriptor becomes readable. How the relay ended decides
 * how the client connection closes, so backend faults show through the TLS layer.
 */
#include "testing/net/tls_relay.h"

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "testing/net/socket_io.h"

namespace qel::net {
namespace {

bool SslWriteAll(SSL* ssl, const char* bytes, std::size_t length) {
  std::size_t written = 0;
  while (written < length) {
    std::size_t count = 0;
    if (SSL_write_ex(ssl, bytes + written, length - written, &count) != 1) return false;
    written += count;
  }
  return true;
}

// The server's context with its certificate chain and key.
SSL_CTX* LoadContext(const std::string& certificate_file, const std::string& key_file) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, certificate_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(context);
    throw std::runtime_error("the TLS relay cannot load " + certificate_file);
  }
  return context;
}

}  // namespace

// Members are built in declaration order, so backend_port_ and context_ are set before front_
// exists to call Serve.
TlsRelay::TlsRelay(int backend_port, const std::string& certificate_file, const std::string& key_file)
    : backend_port_(backend_port),
      context_(LoadContext(certificate_file, key_file), &SSL_CTX_free),
      front_("the TLS relay", [this](int client, int stop) { Serve(client, stop); }) {}

std::string TlsRelay::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port()) + path;
}

void TlsRelay::Serve(int client, int stop) {
  SSL* ssl = SSL_new(context_.get());
  SSL_set_fd(ssl, client);
  // A client that refuses the certificate ends the handshake.
  if (SSL_accept(ssl) == 1) {
    const int backend = ConnectToLoopback(backend_port_);
    if (backend >= 0) {
      // A backend reset is passed on as an abortive close with no close_notify; every other ending
      // sends a TLS close_notify first.
      if (Relay(ssl, client, backend, stop)) {
        ResetConnection(client);
      } else {
        SSL_shutdown(ssl);
      }
      close(backend);
    }
  }
  SSL_free(ssl);
}

bool TlsRelay::Relay(SSL* ssl, int client, int backend, int stop) {
  char buffer[16384];
  for (;;) {
    pollfd fds[3] = {{client, POLLIN, 0}, {backend, POLLIN, 0}, {stop, POLLIN, 0}};
    // Decrypted bytes already buffered inside SSL are invisible to poll, so poll is skipped while
    // any are pending; a failed poll, such as one interrupted by a signal, simply retries.
    if (SSL_pending(ssl) == 0 && poll(fds, 3, -1) < 0) continue;
    if (fds[2].revents != 0) return false;
    if (SSL_pending(ssl) > 0 || fds[0].revents != 0) {
      std::size_t count = 0;
      if (SSL_read_ex(ssl, buffer, sizeof buffer, &count) != 1) return false;
      SendAll(backend, std::string(buffer, count));
    }
    if (fds[1].revents != 0) {
      const ssize_t count = recv(backend, buffer, sizeof buffer, 0);
      // ECONNRESET is the one case reported as a reset; a clean end of stream or any other error
      // ends the relay normally.
      if (count < 0 && errno == ECONNRESET) return true;
      if (count <= 0) return false;
      if (!SslWriteAll(ssl, buffer, static_cast<std::size_t>(count))) return false;
    }
  }
}

}  // namespace qel::net
