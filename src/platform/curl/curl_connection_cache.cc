#include "platform/curl/curl_connection_cache.h"

#include "platform/curl/curl_sockets.h"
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
std::string EndpointOf(curl_socket_t socket, bool peer) {
  const auto end = EndOf(socket, peer);
  return end ? EndpointText(end->ip, end->port) : "";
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
    if (EndpointOf(entry.first, false) == local && EndpointOf(entry.first, true) == peer) return entry.first;
  }
  return CURL_SOCKET_BAD;
}

int ConnectionCache::CloseSocketCallback(void* self, curl_socket_t socket) {
  auto* cache = static_cast<ConnectionCache*>(self);
  Holder* holder = nullptr;
  if (auto node = cache->sockets_.extract(socket)) holder = node.mapped();
  const int result = CloseSocket(socket);
  if (holder != nullptr) holder->SocketClosed(socket);
  return result;
}

}  // namespace qel::platform::curl
