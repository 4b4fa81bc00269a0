#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qel::net {

// The listening half of a relay on a free port of 127.0.0.1: each accepted
// connection is served on a thread of its own by `serve(client, stop)`,
// which returns when it is done or when `stop` (a descriptor to poll)
// becomes readable; the front then closes the client. Destruction wakes
// every connection (stop, and a shutdown of each client) and waits for its
// thread, so a relay declares its front last: the front ends first.
class RelayFront {
 public:
  using Serve = std::function<void(int client, int stop)>;

  // Raises std::runtime_error naming `relay` when it cannot listen.
  RelayFront(const std::string& relay, Serve serve);
  ~RelayFront();
  RelayFront(const RelayFront&) = delete;
  RelayFront& operator=(const RelayFront&) = delete;

  int port() const { return port_; }

 private:
  void Accept();
  void ServeAndClose(int client);

  const Serve serve_;
  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::set<int> open_clients_;
  std::thread acceptor_;
};

}  // namespace qel::net
