#include "testing/net/tls_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "testing/net/socket_io.h"

namespace qel::net {
namespace {

int ConnectToLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

bool SslWriteAll(SSL* ssl, const char* bytes, std::size_t length) {
  std::size_t written = 0;
  while (written < length) {
    std::size_t count = 0;
    if (SSL_write_ex(ssl, bytes + written, length - written, &count) != 1) return false;
    written += count;
  }
  return true;
}

void ResetConnection(int fd) {
  linger abortive{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

}  // namespace

TlsRelay::TlsRelay(int backend_port, const std::string& certificate_file, const std::string& key_file)
    : backend_port_(backend_port) {
  context_ = SSL_CTX_new(TLS_server_method());
  if (context_ == nullptr || SSL_CTX_use_certificate_chain_file(context_, certificate_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context_, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(context_);
    throw std::runtime_error("the TLS relay cannot load " + certificate_file);
  }
  listener_ = ListenOnLoopback(port_, "the TLS relay");
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("the TLS relay cannot make its stop pipe");
  acceptor_ = std::thread([this] { Accept(); });
}

TlsRelay::~TlsRelay() {
  close(stop_pipe_[1]);
  acceptor_.join();
  {
    // Wakes the threads blocked in a handshake or a write.
    std::lock_guard<std::mutex> lock(mutex_);
    for (int client : open_clients_) shutdown(client, SHUT_RDWR);
  }
  for (std::thread& worker : workers_) worker.join();
  close(listener_);
  close(stop_pipe_[0]);
  SSL_CTX_free(context_);
}

std::string TlsRelay::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TlsRelay::Accept() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    open_clients_.insert(client);
    workers_.emplace_back([this, client] { Serve(client); });
  }
}

void TlsRelay::Serve(int client) {
  SSL* ssl = SSL_new(context_);
  SSL_set_fd(ssl, client);
  // A client that refuses the certificate ends the handshake.
  if (SSL_accept(ssl) == 1) {
    const int backend = ConnectToLoopback(backend_port_);
    if (backend >= 0) {
      if (Relay(ssl, client, backend)) {
        ResetConnection(client);
      } else {
        SSL_shutdown(ssl);
      }
      close(backend);
    }
  }
  SSL_free(ssl);
  Forget(client);
  close(client);
}

bool TlsRelay::Relay(SSL* ssl, int client, int backend) {
  char buffer[16384];
  for (;;) {
    pollfd fds[3] = {{client, POLLIN, 0}, {backend, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (SSL_pending(ssl) == 0 && poll(fds, 3, -1) < 0) continue;
    if (fds[2].revents != 0) return false;
    if (SSL_pending(ssl) > 0 || fds[0].revents != 0) {
      std::size_t count = 0;
      if (SSL_read_ex(ssl, buffer, sizeof buffer, &count) != 1) return false;
      SendAll(backend, std::string(buffer, count));
    }
    if (fds[1].revents != 0) {
      const ssize_t count = recv(backend, buffer, sizeof buffer, 0);
      if (count < 0 && errno == ECONNRESET) return true;
      if (count <= 0) return false;
      if (!SslWriteAll(ssl, buffer, static_cast<std::size_t>(count))) return false;
    }
  }
}

void TlsRelay::Forget(int client) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_clients_.erase(client);
}

}  // namespace qel::net
