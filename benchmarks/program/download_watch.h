#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace qel::bench {

// Watches a folder (inotify) for the updater's download of `target`: the
// scratch file "Temp" created marks its start, the scratch file moved onto
// `target` its end. Times are seconds of the steady clock.
class DownloadWatch {
 public:
  // Raises std::runtime_error when the folder cannot be watched.
  DownloadWatch(const std::string& folder, std::string target);
  ~DownloadWatch();
  DownloadWatch(const DownloadWatch&) = delete;
  DownloadWatch& operator=(const DownloadWatch&) = delete;

  // 0 until seen.
  double started() const { return started_; }
  double finished() const { return finished_; }

 private:
  void Watch();

  std::string target_;
  int inotify_ = -1;
  int stop_[2] = {-1, -1};
  double last_scratch_ = 0;
  std::atomic<double> started_ = 0;
  std::atomic<double> finished_ = 0;
  std::thread thread_;
};

double SteadySeconds();

}  // namespace qel::bench
