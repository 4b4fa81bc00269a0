#pragma once

#include <sys/types.h>

#include <atomic>
#include <thread>

namespace qel::bench {

// The peak resident memory of a running child, read from its
// /proc/<pid>/status (VmHWM) every few milliseconds until Stop. The child's
// own rusage cannot serve: it starts with the parent's size at the fork.
class PeakMemory {
 public:
  explicit PeakMemory(pid_t pid);
  ~PeakMemory() { Stop(); }
  PeakMemory(const PeakMemory&) = delete;
  PeakMemory& operator=(const PeakMemory&) = delete;

  // Ends the watch; the child's peak as last read, in MiB.
  double Stop();

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_kib_{0};
  std::thread thread_;
};

}  // namespace qel::bench
