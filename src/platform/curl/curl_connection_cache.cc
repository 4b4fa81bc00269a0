#include "platform/curl/curl_connection_cache.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/error.h"

namespace qel::platform::curl {
namespace {

// Servers commonly drop a connection that has been idle for 5 seconds. One
// dropped just as a request goes out on it fails that request (a request is
// never sent twice), so a connection idle for longer than this is left for
// the server to close and a new one is made.
constexpr long kMaxIdleSeconds = 2;

std::string EndpointText(const std::string& ip, int port) { return ip + " " + std::to_string(port); }

// One end of `socket`, its own or its peer's, as EndpointText gives it; ""
// when it has none.
std::string EndOf(curl_socket_t socket, bool peer) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? getpeername(socket, raw, &length) : getsockname(socket, raw, &length)) != 0) return "";
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) == nullptr) return "";
    return EndpointText(text, ntohs(v4->sin_port));
  }
  if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) == nullptr) return "";
    return EndpointText(text, ntohs(v6->sin6_port));
  }
  return "";
}

void Share(CURLSH* share, curl_lock_data data) {
  if (curl_share_setopt(share, CURLSHOPT_SHARE, data) != CURLSHE_OK) {
    throw Exception("The HTTP library could not set up its connection cache.");
  }
}

}  // namespace

void ConnectionCache::Leave() {
  // No easy handle is attached any more: the cleanup succeeds, and the next
  // client starts a fresh cache.
  if (--clients_ == 0) share_.reset();
}

void ConnectionCache::Attach(CURL* handle) {
  if (!share_) {
    ShareHandle share = NewShareHandle();
    Share(share.get(), CURL_LOCK_DATA_CONNECT);
    Share(share.get(), CURL_LOCK_DATA_SSL_SESSION);
    share_ = std::move(share);
  }
  curl_easy_setopt(handle, CURLOPT_SHARE, share_.get());
  curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, kMaxIdleSeconds);
  curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocketCallback);
  curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);
}

void ConnectionCache::Hold(curl_socket_t socket, Holder& holder) { sockets_[socket] = &holder; }

void ConnectionCache::Release(curl_socket_t socket) {
  const auto found = sockets_.find(socket);
  if (found != sockets_.end()) found->second = nullptr;
}

curl_socket_t ConnectionCache::SocketBetween(const std::string& local_ip, int local_port, const std::string& peer_ip,
                                             int peer_port) const {
  const std::string local = EndpointText(local_ip, local_port);
  const std::string peer = EndpointText(peer_ip, peer_port);
  for (const auto& entry : sockets_) {
    if (EndOf(entry.first, false) == local && EndOf(entry.first, true) == peer) return entry.first;
  }
  return CURL_SOCKET_BAD;
}

int ConnectionCache::CloseSocketCallback(void* self, curl_socket_t socket) {
  auto* cache = static_cast<ConnectionCache*>(self);
  Holder* holder = nullptr;
  if (auto node = cache->sockets_.extract(socket)) holder = node.mapped();
  const int result = ::close(socket);
  if (holder != nullptr) holder->SocketClosed(socket);
  return result;
}

}  // namespace qel::platform::curl
