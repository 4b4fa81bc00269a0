/*
 * Wraps the few socket calls the curl layer makes, with the same signatures for BSD sockets and
 * Winsock. It opens, closes and shuts down a descriptor, gives either end of a connection as
 * address text and port, and maps system error numbers to the Winsock numbers the transport
 * reports. No function keeps any state.
 */
#include "platform/curl/curl_sockets.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "platform/http_client.h"

namespace qel::platform::curl {
namespace {

#ifdef _WIN32
using AddressLength = int;
#else
using AddressLength = socklen_t;
#endif

}  // namespace

curl_socket_t OpenSocket(int family, int type, int protocol) { return ::socket(family, type, protocol); }

#ifdef _WIN32
int CloseSocket(curl_socket_t socket) { return ::closesocket(socket); }
void ShutdownSocket(curl_socket_t socket) { ::shutdown(socket, SD_BOTH); }
#else
int CloseSocket(curl_socket_t socket) { return ::close(socket); }
void ShutdownSocket(curl_socket_t socket) { ::shutdown(socket, SHUT_RDWR); }
#endif

// `peer` picks getpeername (the remote end) over getsockname (the local one). A failure of either
// gives nullopt, for instance the peer of a socket not yet connected.
std::optional<SocketEnd> EndOf(curl_socket_t socket, bool peer) {
  sockaddr_storage address{};
  AddressLength length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? getpeername(socket, raw, &length) : getsockname(socket, raw, &length)) != 0) return std::nullopt;
  // INET6_ADDRSTRLEN is large enough for the text of either family.
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) == nullptr) return std::nullopt;
    // The port arrives in network byte order; ntohs turns it back, so a connection to 443 reports
    // 443.
    return SocketEnd{text, ntohs(v4->sin_port)};
  }
  if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) == nullptr) return std::nullopt;
    return SocketEnd{text, ntohs(v6->sin6_port)};
  }
  // Any other family, such as a local-domain socket, has no address and port to give.
  return std::nullopt;
}

std::optional<int> WinsockNumber(long os_errno) {
  switch (os_errno) {
#ifdef _WIN32
    case WSAECONNRESET:
      return kSocketConnectionReset;
    case WSAECONNABORTED:
      return kSocketConnectionAborted;
    case WSAETIMEDOUT:
      return kSocketTimedOut;
    case WSAECONNREFUSED:
      return kSocketConnectionRefused;
    case WSAENETUNREACH:
      return kSocketNetworkUnreachable;
    case WSAEHOSTUNREACH:
      return kSocketHostUnreachable;
#else
    // EPIPE is a write on a connection the peer has already closed, so it counts as a reset too.
    case ECONNRESET:
    case EPIPE:
      return kSocketConnectionReset;
    case ECONNABORTED:
      return kSocketConnectionAborted;
    case ETIMEDOUT:
      return kSocketTimedOut;
    case ECONNREFUSED:
      return kSocketConnectionRefused;
    case ENETUNREACH:
      return kSocketNetworkUnreachable;
    case EHOSTUNREACH:
      return kSocketHostUnreachable;
#endif
    default:
      return std::nullopt;
  }
}

}  // namespace qel::platform::curl
