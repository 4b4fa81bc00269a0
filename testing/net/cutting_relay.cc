/*
 * Relays TCP connections from clients to a loopback backend and cuts scripted answers. Serve gives
 * each accepted connection its own backend connection. Relay then polls the client, the backend
 * and a stop descriptor: it forwards request bytes, lets NoteRequests parse each complete head to
 * pick the cut for the newest request, and counts answer bytes so the answer ends exactly at the
 * cut. Cuts are consumed in order across all connections under the mutex, and so are the path's
 * request log and byte count.
 */
#include "testing/net/cutting_relay.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "testing/net/socket_io.h"

namespace qel::net {
namespace {

constexpr std::uint64_t kNoCut = std::numeric_limits<std::uint64_t>::max();

// Waits (two seconds at most) until the client has taken what was sent: a
// reset drops the bytes still on their way, and a cut is to fall where it
// is counted.
void WaitUntilDelivered(int fd) {
  // SIOCOUTQ counts the bytes the peer has not yet acknowledged; there are at most 200 checks 10
  // ms apart, then a fixed 100 ms more before the caller resets.
  for (int i = 0; i < 200; ++i) {
    int unacknowledged = 0;
    if (ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace

CuttingRelay::CuttingRelay(int backend_port, std::string path, std::vector<Cut> cuts)
    : backend_port_(backend_port),
      request_line_("GET " + path + " "),
      cuts_(cuts.begin(), cuts.end()),
      front_("the cutting relay", [this](int client, int stop) { Serve(client, stop); }) {}

std::string CuttingRelay::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + path;
}

std::uint64_t CuttingRelay::BytesSentForPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_for_path_;
}

std::vector<std::string> CuttingRelay::PathRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_requests_;
}

void CuttingRelay::Serve(int client, int stop) {
  const int backend = ConnectToLoopback(backend_port_);
  // When the backend cannot be reached, nothing is relayed to this client.
  if (backend < 0) return;
  Relay(client, backend, stop);
  close(backend);
}

bool CuttingRelay::NoteRequests(std::string& pending, bool& for_path, Cut& cut) {
  bool began = false;
  for (std::size_t end = pending.find("\r\n\r\n"); end != std::string::npos; end = pending.find("\r\n\r\n")) {
    const std::string head = pending.substr(0, end);
    pending.erase(0, end + 4);
    began = true;
    // Each head resets the answer state, so with several heads in one read only the newest one's
    // path test and cut hold; heads for other paths get no cut.
    for_path = head.starts_with(request_line_);
    cut = Cut{kNoCut, Ending::kClose};
    if (!for_path) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    path_requests_.push_back(head);
    if (!cuts_.empty()) {
      cut = cuts_.front();
      cuts_.pop_front();
    }
  }
  return began;
}

void CuttingRelay::Relay(int client, int backend, int stop) {
  char buffer[65536];
  std::string pending;
  bool for_path = false;
  Cut cut{kNoCut, Ending::kClose};
  std::uint64_t sent = 0;
  for (;;) {
    pollfd fds[3] = {{client, POLLIN, 0}, {backend, POLLIN, 0}, {stop, POLLIN, 0}};
    // A failed poll, such as one interrupted by a signal, is simply tried again.
    if (poll(fds, 3, -1) < 0) continue;
    if (fds[2].revents != 0) return;
    if (fds[0].revents != 0) {
      const ssize_t count = recv(client, buffer, sizeof buffer, 0);
      if (count <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(count));
      // The client asks once the previous answer is complete: what comes
      // back from here on answers the newest request.
      if (NoteRequests(pending, for_path, cut)) sent = 0;
      SendAll(backend, std::string(buffer, static_cast<std::size_t>(count)));
    }
    if (fds[1].revents != 0) {
      // Reads never take more than the bytes left before the cut, so the cut falls on the exact
      // byte; with kNoCut the room is the whole buffer. Example: a cut after 500 bytes with 480
      // already sent reads at most 20.
      const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, cut.after_bytes - sent));
      const ssize_t count = recv(backend, buffer, room, 0);
      if (count <= 0) return;
      SendAll(client, std::string(buffer, static_cast<std::size_t>(count)));
      sent += static_cast<std::uint64_t>(count);
      if (for_path) {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_for_path_ += static_cast<std::uint64_t>(count);
      }
      if (sent >= cut.after_bytes) {
        if (cut.ending == Ending::kReset) {
          WaitUntilDelivered(client);
          ResetConnection(client);
        }
        if (cut.ending == Ending::kStall) {
          pollfd wait[2] = {{client, POLLIN, 0}, {stop, POLLIN, 0}};
          // For a stall, the client's further bytes are read and dropped until it closes, fails or
          // stop is signalled, so nothing more reaches it.
          while (poll(wait, 2, -1) > 0 && wait[1].revents == 0 && recv(client, buffer, sizeof buffer, 0) > 0) {
          }
        }
        return;
      }
    }
  }
}

}  // namespace qel::net
