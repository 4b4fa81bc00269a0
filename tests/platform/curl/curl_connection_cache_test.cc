// The cache names the socket of a connection by its two ends, as libcurl
// reports them when a request starts on a reused connection: a stop request
// during that request ends exactly that socket.
#include "platform/curl/curl_connection_cache.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "testing/net/local_http_server.h"

namespace qel::platform::curl {
namespace {

struct NoHolder : ConnectionCache::Holder {
  void SocketClosed(curl_socket_t) override {}
};

// A socket connected to 127.0.0.1:`port`, with its local port.
struct Connected {
  explicit Connected(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    local_port = ntohs(address.sin_port);
  }
  ~Connected() { ::close(fd); }
  Connected(const Connected&) = delete;
  Connected& operator=(const Connected&) = delete;

  int fd = -1;
  int local_port = 0;
};

TEST(ConnectionCacheTest, NamesTheSocketBetweenTwoEnds) {
  net::LocalHttpServer first;
  net::LocalHttpServer second;
  first.Start();
  second.Start();
  Connected to_first(first.port());
  Connected to_second(second.port());
  ConnectionCache cache;
  NoHolder holder;
  cache.Hold(to_first.fd, holder);
  cache.Hold(to_second.fd, holder);
  cache.Release(to_second.fd);

  EXPECT_EQ(cache.SocketBetween("127.0.0.1", to_first.local_port, "127.0.0.1", first.port()), to_first.fd);
  EXPECT_EQ(cache.SocketBetween("127.0.0.1", to_second.local_port, "127.0.0.1", second.port()), to_second.fd)
      << "a released socket is still the cache's";
  EXPECT_EQ(cache.SocketBetween("127.0.0.1", to_first.local_port, "127.0.0.1", second.port()), CURL_SOCKET_BAD);
  EXPECT_EQ(cache.SocketBetween("127.0.0.1", first.port(), "127.0.0.1", to_first.local_port), CURL_SOCKET_BAD)
      << "the ends swapped";
  EXPECT_EQ(cache.SocketBetween("127.0.0.2", to_first.local_port, "127.0.0.1", first.port()), CURL_SOCKET_BAD);
}

}  // namespace
}  // namespace qel::platform::curl
