#include "benchmarks/program/peak_memory.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

namespace qel::bench {
namespace {

// VmHWM of `pid` in KiB; 0 when it cannot be read (the child is gone).
long ReadPeakKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace

PeakMemory::PeakMemory(pid_t pid)
    : thread_([this, pid] {
        while (!stop_) {
          // The peak only grows, while the process lives; a gone or
          // reaped child reads as 0 and leaves the last figure.
          peak_kib_ = std::max(peak_kib_.load(), ReadPeakKib(pid));
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }) {}

double PeakMemory::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  return static_cast<double>(peak_kib_) / 1024.0;
}

}  // namespace qel::bench
