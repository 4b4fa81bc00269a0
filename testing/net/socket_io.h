#pragma once

#include <string>

namespace qel::net {

// Sends all of `bytes` on a connected socket, without SIGPIPE; stops quietly
// when the peer has gone (test servers only note what the client received).
void SendAll(int connection, const std::string& bytes);

}  // namespace qel::net
