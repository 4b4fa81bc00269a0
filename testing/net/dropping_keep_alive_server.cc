/*
 * Serves HTTP/1.1 keep-alive requests over raw loopback sockets, with one thread per accepted
 * connection, and answers each request with its own path as the body until one chosen request ends
 * its connection unanswered. The constructor binds the listener, makes a stop pipe and starts the
 * accept thread. Every wait polls the pipe's read end next to the socket, so closing the write end
 * in the destructor ends those waits before the threads are joined. Workers append to requests_
 * under mutex_, and the length of that shared list decides which request is dropped.
 */
#include "testing/net/dropping_keep_alive_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "testing/net/socket_io.h"

namespace qel::net {
namespace {

// Lowers a copy to match the name in any case, then parses the digits from the original at the
// same offset. The leading "\r\n" keeps the match off the request line, so the head must end in
// "\r\n" for its last header to be found. A missing header gives 0, and "Content-Length: 5" gives
// 5.
std::size_t DeclaredLength(const std::string& head) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::string name = "\r\ncontent-length:";
  const std::size_t at = lower.find(name);
  if (at == std::string::npos) return 0;
  return static_cast<std::size_t>(std::strtoul(head.c_str() + at + name.size(), nullptr, 10));
}

// The target of the request line ("/path").
std::string Path(const std::string& request) {
  // Takes the text between the first and the second space: "GET /a HTTP/1.1" gives "/a".
  const std::size_t first = request.find(' ');
  return request.substr(first + 1, request.find(' ', first + 1) - first - 1);
}

// "GET /path" out of the request line.
std::string MethodAndPath(const std::string& request) {
  return request.substr(0, request.find(' ')) + " " + Path(request);
}

// A path of "/abc" gives Content-Length 4 and the body "/abc".
std::string AnswerTo(const std::string& request) {
  const std::string path = Path(request);
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(path.size()) +
         "\r\nConnection: Keep-Alive\r\n\r\n" + path;
}

}  // namespace

DroppingKeepAliveServer::DroppingKeepAliveServer(int number, Drop drop) : drop_number_(number), drop_(drop) {
  listener_ = ListenOnLoopback(port_, "the keep-alive server");
  // The pipe carries no data: closing its write end makes the read end report a hangup to every
  // poll.
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("the keep-alive server cannot make its stop pipe");
  // Started last, because Accept polls both the listener and the pipe.
  acceptor_ = std::thread([this] { Accept(); });
}

DroppingKeepAliveServer::~DroppingKeepAliveServer() {
  close(stop_pipe_[1]);
  // The acceptor is joined before workers_ is walked, so no thread is added to it during the loop
  // below.
  acceptor_.join();
  for (std::thread& worker : workers_) worker.join();
  // These descriptors are closed only after every thread that polls them has been joined.
  close(listener_);
  close(stop_pipe_[0]);
}

std::string DroppingKeepAliveServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> DroppingKeepAliveServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void DroppingKeepAliveServer::Accept() {
  int connections = 0;
  // Connections are numbered from 1 in accept order, and a failed accept uses no number.
  while (WaitReadable(listener_)) {
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    const int number = ++connections;
    std::lock_guard<std::mutex> lock(mutex_);
    workers_.emplace_back([this, connection, number] { Serve(connection, number); });
  }
}

void DroppingKeepAliveServer::Serve(int connection, int connection_number) {
  // Holds bytes read past one request, so a request sent before the previous answer is kept for
  // the next call.
  std::string buffered;
  for (std::string request = NextRequest(connection, buffered); !request.empty();
       request = NextRequest(connection, buffered)) {
    bool drop = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(MethodAndPath(request) + " #" + std::to_string(connection_number));
      // The count runs over all connections, so it is the request recorded in position
      // drop_number_ that is dropped. A number of 0 or less, or one past the last request, drops
      // nothing. The request is recorded before the drop, so requests() lists it.
      drop = static_cast<int>(requests_.size()) == drop_number_;
    }
    if (drop) {
      // kClose only leaves the loop, and the close below then ends the connection in order.
      if (drop_ == Drop::kReset) {
        ResetConnection(connection);
      }
      break;
    }
    SendAll(connection, AnswerTo(request));
  }
  close(connection);
}

bool DroppingKeepAliveServer::WaitReadable(int fd) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  // Retries after each failed poll, such as one cut short by a signal.
  while (poll(fds, 2, -1) < 0) {
  }
  // Returns true on a hangup or error of `fd` itself, so the caller's recv reports it. Only the
  // stop pipe's POLLIN or POLLHUP means stop.
  return (fds[1].revents & (POLLIN | POLLHUP)) == 0;
}

std::string DroppingKeepAliveServer::NextRequest(int connection, std::string& buffered) const {
  char buffer[4096];
  for (;;) {
    const std::size_t head_end = buffered.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      // Passing head_end + 2 keeps the last header's "\r\n" for DeclaredLength. A head ending at
      // 40 with Content-Length 5 needs 40 + 4 + 5 = 49 bytes, and what follows stays in
      // `buffered`.
      const std::size_t size = head_end + 4 + DeclaredLength(buffered.substr(0, head_end + 2));
      if (buffered.size() >= size) {
        std::string request = buffered.substr(0, size);
        buffered.erase(0, size);
        return request;
      }
    }
    // Stop, end of stream or an error all give the empty string that ends Serve's loop.
    if (!WaitReadable(connection)) return {};
    const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
    if (count <= 0) return {};
    buffered.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace qel::net
