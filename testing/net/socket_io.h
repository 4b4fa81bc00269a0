#pragma once

#include <string>

namespace qel::net {

// Sends all of `bytes` on a connected socket, without SIGPIPE; stops quietly
// when the peer has gone (test servers only note what the client received).
void SendAll(int connection, const std::string& bytes);

// A listening TCP socket (close-on-exec) on 127.0.0.1 at a free port, which
// goes to `port`. Raises std::runtime_error naming `server` when it cannot
// listen.
int ListenOnLoopback(int& port, const std::string& server);

// A socket (close-on-exec) connected to `port` of 127.0.0.1; -1 when none
// can be made.
int ConnectToLoopback(int port);

// Makes the socket's close an abortive one: the peer sees a reset.
void ResetConnection(int fd);

}  // namespace qel::net
