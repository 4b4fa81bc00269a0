/*
 * Serves the files under a root directory on a loopback port and, for paths given a fault, breaks
 * the answer half-way through the body. The constructor opens the listener and a stop pipe, then
 * starts an acceptor thread that polls both. Each accepted connection gets a worker thread that
 * reads one request head, records its method and path, and answers with the file, a 404 or a
 * broken body. The mutex guards the fault map, the request log and the worker list. Closing the
 * pipe's write end wakes the acceptor and every stalled worker so that all threads can be joined.
 */
#include "tests/e2e/routed_fault_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "testing/files/whole_file.h"
#include "testing/net/socket_io.h"

namespace qel::e2e {
namespace {

using net::SendAll;

// The caller gives Content-Length, so a broken answer can announce the full file while sending
// only part of it.
std::string Head(int code, const std::string& reason, std::size_t length) {
  return "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\nContent-Type: application/octet-stream\r\n" +
         "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

// The request head, up to its blank line; empty when the client leaves.
std::string ReadHead(int connection) {
  std::string head;
  char buffer[1024];
  // Reading stops at the blank line or at 64 KiB; any bytes after the head are ignored. An empty
  // result has no blanks, so Serve skips straight to closing.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return "";
    head.append(buffer, static_cast<std::size_t>(n));
  }
  return head;
}

}  // namespace

RoutedFaultServer::RoutedFaultServer(std::string root) : root_(std::move(root)) {
  listener_ = net::ListenOnLoopback(port_, "the fault server");
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("the fault server cannot make its stop pipe");
  acceptor_ = std::thread([this] { Accept(); });
}

RoutedFaultServer::~RoutedFaultServer() {
  // Closing only the write end makes the read end report POLLHUP, which wakes the acceptor and
  // every WaitForStopOrClose at once. The acceptor is joined first, so no new worker is added
  // while the list is joined.
  close(stop_pipe_[1]);
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
  close(listener_);
  close(stop_pipe_[0]);
}

void RoutedFaultServer::SetFault(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  faults_[path] = fault;
}

std::string RoutedFaultServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RoutedFaultServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RoutedFaultServer::Accept() {
  pollfd waits[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  while (poll(waits, 2, -1) >= 0 && (waits[1].revents & (POLLIN | POLLHUP)) == 0) {
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, connection] { Serve(connection); });
  }
}

void RoutedFaultServer::Serve(int connection) {
  const std::string head = ReadHead(connection);
  // "GET /a.ini HTTP/1.1" has blanks at 3 and 10, so the path is substr(4, 6) = "/a.ini".
  const std::size_t first_blank = head.find(' ');
  const std::size_t second_blank = head.find(' ', first_blank + 1);
  if (first_blank != std::string::npos && second_blank != std::string::npos) {
    const std::string path = head.substr(first_blank + 1, second_blank - first_blank - 1);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(head.substr(0, first_blank) + " " + path);
    }
    Answer(connection, path);
  }
  close(connection);
}

void RoutedFaultServer::Answer(int connection, const std::string& path) {
  // Rejecting any ".." keeps root_ + path inside the root.
  if (path.find("..") != std::string::npos) {
    SendAll(connection, Head(404, "Not Found", 0));
    return;
  }
  const std::string file = root_ + path;
  if (access(file.c_str(), R_OK) != 0) {
    SendAll(connection, Head(404, "Not Found", 0));
    return;
  }
  const std::string body = files::ReadWholeFile(file);
  // The file is read before locking, and the lock is dropped before sending, so a slow client
  // never blocks other workers or SetFault.
  std::unique_lock lock(mutex_);
  const auto fault = faults_.find(path);
  if (fault == faults_.end()) {
    lock.unlock();
    SendAll(connection, Head(200, "OK", body.size()) + body);
    return;
  }
  const Fault kind = fault->second;
  lock.unlock();
  SendBroken(connection, body, kind);
}

void RoutedFaultServer::SendBroken(int connection, const std::string& body, Fault fault) {
  // For a 1000-byte file the head announces 1000 bytes and only the first 500 are sent.
  SendAll(connection, Head(200, "OK", body.size()) + body.substr(0, body.size() / 2));
  if (fault == Fault::kResetMidBody) {
    net::ResetConnection(connection);
    return;
  }
  WaitForStopOrClose(connection);
}

void RoutedFaultServer::WaitForStopOrClose(int connection) {
  pollfd waits[2] = {{connection, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  char buffer[256];
  while (poll(waits, 2, -1) >= 0) {
    if ((waits[1].revents & (POLLIN | POLLHUP)) != 0) return;
    // A recv of zero or less means the client closed or failed; the data read is discarded.
    if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && recv(connection, buffer, sizeof buffer, 0) <= 0) {
      return;
    }
  }
}

}  // namespace qel::e2e
