#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

// The few socket calls that the curl layer makes itself (to watch and end
// its connections), for the system built for: BSD sockets or Winsock.
namespace qel::platform::curl {

// Winsock numbers beyond those the transport names.
inline constexpr int kSocketNetworkUnreachable = 10051;
inline constexpr int kSocketHostUnreachable = 10065;

curl_socket_t OpenSocket(int family, int type, int protocol);
// The system's close; 0 on success.
int CloseSocket(curl_socket_t socket);
// Ends both directions of the connection at once; the descriptor stays.
void ShutdownSocket(curl_socket_t socket);

// One end of `socket`, its own or its peer's: the address and the port;
// nullopt when it has none.
struct SocketEnd {
  std::string ip;
  int port = 0;
};
std::optional<SocketEnd> EndOf(curl_socket_t socket, bool peer);

// The Winsock number of a system error number libcurl reports for a socket
// (errno here, the Winsock number itself on Windows) for the failures that
// the transport tells apart; nullopt for any other.
std::optional<int> WinsockNumber(long os_errno);

}  // namespace qel::platform::curl
