// Figures of the whole program (not a test):
// 1. one listed file of 512 MiB downloaded by the program from nginx on
//    127.0.0.1, against the curl command-line tool on the same server in
//    the same run: time, throughput and peak memory;
// 2. the same download in a visual run (under Xvfb) against a non-visual
//    one: the cost of progress events and pumping;
// 3. the time from the program's start to its first request.
//   program_benchmark [--size-mib N] [--repeat N]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/program/download_watch.h"
#include "platform/form.h"
#include "platform/posix/posix_clock.h"
#include "product/vantrell_updater_form.h"
#include "testing/demo/child_process.h"
#include "testing/demo/demo_installation.h"
#include "testing/demo/file_snapshot.h"
#include "testing/demo/virtual_display.h"
#include "testing/net/local_http_server.h"
#include "testing/net/nginx_server.h"
#include "testing/net/temp_dir.h"
#include "testing/support_server/support_server.h"
#include "utils/text_utils.h"

namespace {

namespace fs = std::filesystem;
namespace demo = qel::demo;
using qel::bench::DownloadWatch;
using qel::bench::SteadySeconds;
using std::chrono::milliseconds;

constexpr char kBigFile[] = "VantrellExpressData.bin";

struct Options {
  int size_mib = 512;
  int repeat = 3;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--size-mib") options.size_mib = std::stoi(argv[i + 1]);
    if (name == "--repeat") options.repeat = std::max(1, std::stoi(argv[i + 1]));
  }
  return options;
}

// One measured run.
struct Sample {
  double download = 0;  // seconds of the transfer
  double whole = 0;     // seconds from start to exit
  double peak_mib = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void WriteBigFile(const std::string& path, int size_mib) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(7);
  std::string block(1 << 20, '\0');
  for (int i = 0; i < size_mib; ++i) {
    for (std::size_t k = 0; k < block.size(); k += 8) {
      const auto value = random();
      std::copy_n(reinterpret_cast<const char*>(&value), 8, block.data() + k);
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

class Bench {
 public:
  explicit Bench(const Options& options) : options_(options), support_(Secrets(), clock_) {
    support_.Start();
    demo::UseLocalServers(deployment_, nginx_.http_port(), support_.BaseUrl());
    demo::Offer offer;
    offer.files.push_back({kBigFile, "", "1.0.0.0", {{"EXECUTE", "NEVER"}}});
    demo::PublishAtDefaultLocation(offer, nginx_.root());
    WriteBigFile(nginx_.root() + demo::kLowerCaseServerFolder + kBigFile, options.size_mib);
  }

  Sample Curl() {
    const std::string out = temp_.File("curl-download");
    demo::ChildProcess curl({"curl", "-s", "-o", out, nginx_.HttpUrl(demo::kLowerCaseServerFolder) + kBigFile},
                            demo::CleanEnvironment());
    const demo::ChildResult result = curl.Wait(600000);
    Check(result.exit_status == 0 && fs::file_size(out) == Size(), "curl did not download the file");
    fs::remove(out);
    return {result.seconds, result.seconds, result.peak_rss_kib / 1024.0};
  }

  Sample Program(const std::string& display) {
    const std::string root = temp_.File("installation");
    fs::remove_all(root);
    demo::DemoInstallation installation(root, deployment_, 42);
    if (display.empty()) installation.WriteLocalIni({"CONSOLE="});
    auto environment = demo::CleanEnvironment();
    if (!display.empty()) demo::SetVariable(environment, "DISPLAY", display);
    const auto alerts_before = support_.Alerts().size();
    DownloadWatch watch(installation.Updates(), kBigFile);
    demo::ChildProcess program({installation.Program()}, environment, temp_.File("program-output.txt"));
    if (!display.empty()) CloseWhenDone(program, display, watch, alerts_before);
    const demo::ChildResult result = program.Wait(600000);
    std::error_code error;
    Check(watch.finished() > 0 && fs::file_size(installation.Updates(kBigFile), error) == Size(),
          std::string("the program (") + (display.empty() ? "non-visual" : "visual") + ", exit status " +
              std::to_string(result.exit_status) + ") did not download the file; it wrote: " +
              demo::ReadWholeFile(temp_.File("program-output.txt")));
    const Sample sample{watch.finished() - watch.started(), result.seconds, result.peak_rss_kib / 1024.0};
    fs::remove_all(root);
    return sample;
  }

  // Seconds from the start of the program to the first request that
  // reaches the update server.
  double StartToFirstRequest() {
    qel::net::LocalHttpServer server;
    std::mutex mutex;
    double first = 0;
    const std::string configuration = demo::ServerIniText(demo::Offer{});
    server.routes().Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex);
        if (first == 0) first = SteadySeconds();
      }
      if (request.path.ends_with("/VantrellExpressUpdater.ini")) {
        response.set_content(configuration, "text/plain");
      } else {
        response.status = 404;
      }
    });
    server.Start();
    demo::DeploymentValues deployment = deployment_;
    deployment.web_server_host = "127.0.0.1:" + std::to_string(server.port());
    const std::string root = temp_.File("first-request");
    fs::remove_all(root);
    demo::DemoInstallation installation(root, deployment, 42);
    installation.WriteLocalIni({"CONSOLE="});
    const double start = SteadySeconds();
    demo::ChildProcess program({installation.Program()}, demo::CleanEnvironment(), temp_.File("program-output.txt"));
    program.Wait(60000);
    std::lock_guard lock(mutex);
    Check(first > 0, "the program made no request");
    return first - start;
  }

 private:
  qel::testing::SupportServerSecrets Secrets() {
    demo::MakeSecrets(deployment_);
    return demo::SupportSecretsFor(deployment_);
  }

  std::uintmax_t Size() const { return static_cast<std::uintmax_t>(options_.size_mib) << 20; }

  static void Check(bool condition, const std::string& problem) {
    if (!condition) throw std::runtime_error(problem);
  }

  // A visual run stays open until Close: once the file is in place and the
  // run has reported, press Close (or end the program without xdotool).
  void CloseWhenDone(demo::ChildProcess& program, const std::string& display, const DownloadWatch& watch,
                     std::size_t alerts_before) {
    for (int i = 0; i < 6000 && program.Running(); ++i) {
      if (watch.finished() > 0 && support_.Alerts().size() > alerts_before) break;
      std::this_thread::sleep_for(milliseconds(100));
    }
    if (!program.Running()) return;
    if (!demo::FindOnPath("xdotool").empty()) {
      qel::platform::FormModel form(qel::qelVantrellUpdaterDialogForm());
      int left = form.Bounds("CloseBtn").width / 2;
      int top = form.Bounds("CloseBtn").height / 2;
      for (std::string name = "CloseBtn"; !name.empty(); name = form.Parent(name)) {
        left += form.Bounds(name).left;
        top += form.Bounds(name).top;
      }
      auto environment = demo::CleanEnvironment();
      demo::SetVariable(environment, "DISPLAY", display);
      demo::ChildProcess click({"xdotool", "search", "--onlyvisible", "--name", "Updater$", "mousemove", "--window",
                                "%1", std::to_string(left), std::to_string(top), "click", "1"},
                               environment, temp_.File("xdotool-output.txt"));
      click.Wait(10000);
    }
    for (int i = 0; i < 100 && program.Running(); ++i) std::this_thread::sleep_for(milliseconds(100));
    program.Signal(SIGTERM);
  }

  Options options_;
  qel::net::TempDir temp_;
  qel::net::NginxServer nginx_;
  qel::platform::PosixClock clock_;
  demo::DeploymentValues deployment_;
  qel::testing::SupportServer support_;
};

void PrintRow(const std::string& name, const std::vector<Sample>& samples, double mib, bool whole) {
  std::vector<double> downloads;
  std::vector<double> wholes;
  std::vector<double> peaks;
  for (const auto& s : samples) {
    downloads.push_back(s.download);
    wholes.push_back(s.whole);
    peaks.push_back(s.peak_mib);
  }
  const double download = Median(downloads);
  std::printf("  %-26s %8.3f s %9.0f MiB/s", name.c_str(), download, mib / download);
  if (whole) {
    std::printf(" %9.3f s %9.0f MiB/s", Median(wholes), mib / Median(wholes));
  } else {
    std::printf(" %11s %15s", "-", "-");
  }
  std::printf(" %9.1f MiB\n", *std::max_element(peaks.begin(), peaks.end()));
}

double MedianDownload(const std::vector<Sample>& samples) {
  std::vector<double> values;
  for (const auto& s : samples) values.push_back(s.download);
  return Median(values);
}

double MedianWhole(const std::vector<Sample>& samples) {
  std::vector<double> values;
  for (const auto& s : samples) values.push_back(s.whole);
  return Median(values);
}

int Run(const Options& options) {
  Bench bench(options);
  qel::net::TempDir temp;
  demo::VirtualDisplay display(temp.path());
  std::vector<Sample> curl;
  std::vector<Sample> quiet;
  std::vector<Sample> visual;
  // Each run starts without the dirty pages of the one before (sync), and
  // the order alternates, so that neither side always follows the other's
  // writes.
  const auto measure = [&](std::vector<Sample>& samples, auto run) {
    sync();
    samples.push_back(run());
  };
  for (int i = 0; i < options.repeat; ++i) {
    const auto run_curl = [&] { measure(curl, [&] { return bench.Curl(); }); };
    if (i % 2 == 0) run_curl();
    measure(quiet, [&] { return bench.Program(""); });
    if (!display.display().empty()) measure(visual, [&] { return bench.Program(display.display()); });
    if (i % 2 == 1) run_curl();
  }
  std::vector<double> first;
  for (int i = 0; i < 5; ++i) first.push_back(bench.StartToFirstRequest());

  const double mib = options.size_mib;
  std::printf("One listed file of %d MiB from nginx on 127.0.0.1, median of %d runs (peak: the largest)\n",
              options.size_mib, options.repeat);
  std::printf("  %-26s %10s %15s %11s %15s %13s\n", "", "download", "throughput", "whole run", "throughput",
              "peak memory");
  PrintRow("curl command-line tool", curl, mib, false);
  PrintRow("program, non-visual", quiet, mib, true);
  if (!visual.empty()) PrintRow("program, visual (Xvfb)", visual, mib, true);
  std::printf("Program / curl throughput: %.2f (download), %.2f (whole run, start to exit)\n",
              MedianDownload(curl) / MedianDownload(quiet), MedianDownload(curl) / MedianWhole(quiet));
  if (!visual.empty()) {
    std::printf("Visual / non-visual download time: %.3f\n", MedianDownload(visual) / MedianDownload(quiet));
  } else {
    std::printf("Visual run: skipped (Xvfb is not installed)\n");
  }
  std::sort(first.begin(), first.end());
  std::printf("Start to first request: median %.1f ms (min %.1f, max %.1f) over %zu runs\n", Median(first) * 1000,
              first.front() * 1000, first.back() * 1000, first.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(ParseOptions(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "program_benchmark: %s\n", error.what());
    return 1;
  }
}
