#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace qel::bench {

// Watches a folder (inotify) for the updater's downloads of the listed
// files `first` to `last`: the scratch file "Temp" created for `first`
// marks their start, the scratch file moved onto `last` their end. Times
// are seconds of the steady clock.
class DownloadWatch {
 public:
  // Raises std::runtime_error when the folder cannot be watched.
  DownloadWatch(const std::string& folder, std::string first, std::string last);
  ~DownloadWatch();
  DownloadWatch(const DownloadWatch&) = delete;
  DownloadWatch& operator=(const DownloadWatch&) = delete;

  // 0 until seen.
  double started() const { return started_; }
  double finished() const { return finished_; }

 private:
  void Watch();

  std::string first_;
  std::string last_;
  int inotify_ = -1;
  int stop_[2] = {-1, -1};
  double last_scratch_ = 0;
  std::atomic<double> started_ = 0;
  std::atomic<double> finished_ = 0;
  std::thread thread_;
};

double SteadySeconds();

}  // namespace qel::bench
