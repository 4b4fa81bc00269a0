// Downloads one large file from nginx on 127.0.0.1 through
// TqelHTTPFileDownloader and through the curl command-line tool, each in a
// child process of its own, and prints the throughput of both, their ratio
// and the peak resident memory of each.
//
//   download_benchmark [size in MiB, default 512] [rounds, default 5]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/curl/curl_http_client_factory.h"
#include "platform/posix/posix_files.h"
#include "testing/fakes/fake_platform.h"
#include "testing/net/nginx_server.h"
#include "testing/net/temp_dir.h"
#include "transport/http_file_downloader.h"

namespace {

// The child's work: one download through the downloader; exit status 0 on success.
int DownloadWithOurs(const std::string& url, const std::string& target) {
  // The child sets up its own platform: POSIX files and a curl-based HTTP client handed to
  // FakePlatform, whose `platform` the downloader then uses.
  qel::platform::PosixFiles files;
  qel::platform::CurlHttpClientFactory http(qel::platform::CurlHttpOptions{90000, {}});
  qel::testing::FakePlatform fakes({.files = &files, .http = &http});
  qel::TqelHTTPFileDownloader downloader(fakes.platform);
  try {
    // A false return and a thrown exception both become exit status 1, which Measure reports as a
    // run that is not ok.
    return downloader.DownloadFile(url, target, nullptr) ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "download failed: " << error.what() << "\n";
    return 1;
  }
}

// One child's figures: wall seconds, user plus system CPU seconds, peak resident size as wait4
// reports it (KiB on Linux), and whether the child exited normally with status 0.
struct Run {
  double seconds = 0;
  double cpu_seconds = 0;  // user + system
  long peak_kib = 0;
  bool ok = false;
};

// For example, a timeval of {2, 500000} gives 2.5 seconds.
double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

// Runs `argv` as a child and measures its wall time and peak memory.
Run Measure(const std::vector<std::string>& argv) {
  // execvp needs a null-terminated array of mutable char pointers. These point into the caller's
  // strings, which stay alive until the child has been waited for.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The clock starts before fork, so the wall time includes starting the child process and exec.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit avoids running the parent's copied exit handlers and
    // flushing its copied stdio buffers, and status 127 makes the run count as failed.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 blocks until this child ends and reports that child's own resource usage, not the usage
  // of earlier rounds.
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(end - start).count(), Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
          usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

void MakeFile(const std::string& path, std::size_t mebibytes) {
  // One MiB holding the pattern i*131 mod 251; for example, byte 2 is 262 mod 251 = 11. Writing it
  // `mebibytes` times gives exactly mebibytes * 2^20 bytes, the size main checks after each
  // download.
  std::string block(1 << 20, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 % 251);
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < mebibytes; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // Picks the upper middle value: with 4 sorted rates it returns index 2.
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark runs itself as the downloader child with `--download URL TARGET`, so this branch
  // is the child's whole job.
  if (argc == 4 && std::string(argv[1]) == "--download") return DownloadWithOurs(argv[2], argv[3]);
  const std::size_t mebibytes = argc > 1 ? std::stoul(argv[1]) : 512;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
  // The resolved path of the running binary, so execvp can start this same program again as a
  // child.
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();

  qel::net::NginxServer nginx;
  MakeFile(nginx.root() + "/big.bin", mebibytes);
  const std::string url = nginx.HttpUrl("/big.bin");
  qel::net::TempDir output;
  const std::string target = output.File("big.bin");
  // For example, 512 MiB is 536870912 bytes.
  const double bytes = static_cast<double>(mebibytes) * (1 << 20);

  std::vector<double> ours_rates, curl_rates;
  long ours_peak = 0, curl_peak = 0;
  std::printf("%zu MiB from %s, %d rounds\n", mebibytes, url.c_str(), rounds);
  for (int round = 0; round < rounds; ++round) {
    // Alternate who goes first, and start each download with no dirty
    // pages left from the one before.
    for (const bool ours : {round % 2 == 0, round % 2 != 0}) {
      // Removing the target first means a file left by the previous run can never pass the size
      // check. sync then flushes that run's dirty pages so their writeback is not charged to this
      // run.
      std::filesystem::remove(target);
      sync();
      const Run run = ours ? Measure({self, "--download", url, target})
                           : Measure({"curl", "-s", "-f", "-o", target, url});
      // A run counts only if it exited with status 0 and left a file of exactly the served size.
      // The first failure ends the benchmark with status 1.
      const bool complete = run.ok && std::filesystem::exists(target) &&
                            std::filesystem::file_size(target) == static_cast<std::uintmax_t>(bytes);
      if (!complete) {
        std::fprintf(stderr, "%s download failed\n", ours ? "downloader" : "curl");
        return 1;
      }
      // Decimal megabytes per second: 536870912 bytes in 2.0 s gives 268.4 MB/s.
      const double rate = bytes / run.seconds / 1e6;
      (ours ? ours_rates : curl_rates).push_back(rate);
      long& peak = ours ? ours_peak : curl_peak;
      // Keeps the largest peak seen across all rounds for that side.
      peak = std::max(peak, run.peak_kib);
      std::printf("round %d %-10s %8.1f MB/s  %6.2f s  cpu %5.2f s  peak RSS %6.1f MiB\n", round + 1,
                  ours ? "downloader" : "curl", rate, run.seconds, run.cpu_seconds,
                  static_cast<double>(run.peak_kib) / 1024.0);
    }
  }
  const double ours_median = Median(ours_rates);
  const double curl_median = Median(curl_rates);
  // A ratio above 1 means the downloader's median rate beat curl's.
  std::printf("median     downloader %8.1f MB/s, curl %8.1f MB/s, ratio %.2f\n", ours_median, curl_median,
              ours_median / curl_median);
  std::printf("peak RSS   downloader %6.1f MiB, curl %6.1f MiB\n", static_cast<double>(ours_peak) / 1024.0,
              static_cast<double>(curl_peak) / 1024.0);
  return 0;
}
