#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel::net {

// A raw-socket HTTP server on a free port of 127.0.0.1 that keeps every
// connection open for further requests and answers each request with a
// complete answer whose body is the request's path. One chosen request is
// read and then its connection ends without an answer: what a client sees
// when a server gives up a kept-alive connection just as the next request
// arrives on it. Each connection is served by a thread of its own.
class DroppingKeepAliveServer {
 public:
  enum class Drop {
    kClose,  // orderly close
    kReset,  // abortive close (RST)
  };

  // Request number `number` (counted from 1 over all connections) is
  // dropped in the way given.
  DroppingKeepAliveServer(int number, Drop drop);
  ~DroppingKeepAliveServer();
  DroppingKeepAliveServer(const DroppingKeepAliveServer&) = delete;
  DroppingKeepAliveServer& operator=(const DroppingKeepAliveServer&) = delete;

  std::string Url(const std::string& path) const;
  // "<method> <path> #<connection>" for every request received, in order;
  // connections are numbered from 1 in the order they were accepted.
  std::vector<std::string> requests() const;

 private:
  void Accept();
  void Serve(int connection, int connection_number);
  // Waits for `fd` to be readable (or closed); false once the server stops.
  bool WaitReadable(int fd) const;
  // The next whole request (head and declared body) out of `buffered` and
  // the connection; empty when the client leaves.
  std::string NextRequest(int connection, std::string& buffered) const;

  const int drop_number_;
  const Drop drop_;
  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<std::string> requests_;
};

}  // namespace qel::net
