/*
 * Accepts loopback clients on a thread that polls the listener together with a stop pipe. Each
 * client gets a worker thread that runs serve_ with the pipe's read end, and the client stays in
 * open_clients_ until its worker is done. The destructor closes the pipe's write end, joins the
 * acceptor, shuts down the clients still open and joins the workers. The listener and the pipe are
 * closed only after that.
 */
#include "testing/net/relay_front.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "testing/net/socket_io.h"

namespace qel::net {

RelayFront::RelayFront(const std::string& relay, Serve serve) : serve_(std::move(serve)) {
  listener_ = ListenOnLoopback(port_, relay);
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    // The destructor does not run when the constructor throws, so the listener is closed here.
    close(listener_);
    throw std::runtime_error(relay + " cannot make its stop pipe");
  }
  acceptor_ = std::thread([this] { Accept(); });
}

RelayFront::~RelayFront() {
  close(stop_pipe_[1]);
  acceptor_.join();
  {
    // Wakes the threads blocked in a handshake or a write.
    std::lock_guard<std::mutex> lock(mutex_);
    // Held under mutex_ because workers erase their clients at the same time.
    for (int client : open_clients_) shutdown(client, SHUT_RDWR);
  }
  for (std::thread& worker : workers_) worker.join();
  close(listener_);
  close(stop_pipe_[0]);
}

void RelayFront::Accept() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // Any event on the pipe, including the hangup from the destructor's close, ends accepting.
    if (fds[1].revents != 0) return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    open_clients_.insert(client);
    workers_.emplace_back([this, client] { ServeAndClose(client); });
  }
}

void RelayFront::ServeAndClose(int client) {
  serve_(client, stop_pipe_[0]);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Erased before the close, so the destructor never shuts down a descriptor number that has
    // been closed and handed out again.
    open_clients_.erase(client);
  }
  close(client);
}

}  // namespace qel::net
