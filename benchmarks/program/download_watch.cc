/*
 * Runs a thread that polls an inotify descriptor on one folder together with the read end of a
 * stop pipe. It timestamps each creation of "Temp" and the first rename-arrival of the `first` and
 * `last` files. The destructor closes the pipe's write end, which wakes poll, and joins the thread
 * before closing the descriptors. started_ and finished_ are atomics, so the owner can read them
 * while the thread writes them; each is set once and then stays.
 */
#include "benchmarks/program/download_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace qel::bench {

// Seconds on the steady clock since its epoch, meaningful only when compared with other
// SteadySeconds values.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

DownloadWatch::DownloadWatch(const std::string& folder, std::string first, std::string last)
    : first_(std::move(first)), last_(std::move(last)) {
  inotify_ = inotify_init1(IN_CLOEXEC);
  if (inotify_ < 0 || inotify_add_watch(inotify_, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0 ||
      pipe2(stop_, O_CLOEXEC) != 0) {
    throw std::runtime_error("Cannot watch " + folder);
  }
  thread_ = std::thread([this] { Watch(); });
}

DownloadWatch::~DownloadWatch() {
  // Closing the write end raises POLLHUP on the read end, which ends Watch's loop so the join can
  // return.
  close(stop_[1]);
  thread_.join();
  close(stop_[0]);
  close(inotify_);
}

void DownloadWatch::Watch() {
  alignas(inotify_event) char buffer[4096];
  pollfd waits[2] = {{inotify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  // The loop also ends if poll fails.
  while (poll(waits, 2, -1) > 0 && (waits[1].revents & (POLLIN | POLLHUP)) == 0) {
    const ssize_t length = read(inotify_, buffer, sizeof buffer);
    const double now = SteadySeconds();
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      const std::string name = event->len > 0 ? event->name : "";
      // Every download (the configuration's too) goes through "Temp": the
      // last one created before a file arrives was that file's.
      if ((event->mask & IN_CREATE) != 0 && name == "Temp") last_scratch_ = now;
      // The start is the time of the latest "Temp" creation, not the rename, so it covers
      // downloading `first` itself. If no "Temp" was seen, last_scratch_ is 0 and started_ stays
      // 0.
      if ((event->mask & IN_MOVED_TO) != 0 && name == first_ && started_ == 0) started_ = last_scratch_;
      if ((event->mask & IN_MOVED_TO) != 0 && name == last_ && finished_ == 0) finished_ = now;
      // Events vary in length: the header plus `len` bytes of padded name.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace qel::bench
