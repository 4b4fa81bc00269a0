/*
 * Measures the updater program and curl fetching the same workload from a local nginx, with a
 * support server standing by. OfferBigFile and OfferSmallFiles publish files under nginx's root
 * and return a Workload describing them. Curl, Program and WindowsProgram each run one client and
 * return a Sample of wall time, download time, peak memory and connection count. RunProgram takes
 * the download time from DownloadWatch's folder events and the peak from PeakMemory. It counts
 * connections from the nginx request lines logged since the run began. A throwaway HTTP server
 * measures the time from process start to first request.
 */
#include "benchmarks/program/program_bench.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "benchmarks/program/peak_memory.h"
#include "platform/form.h"
#include "product/vantrell_updater_form.h"
#ifdef QEL_WINDOWS_PROGRAM_PATH
#include "testing/demo/windows_build.h"
#endif
#include "testing/files/whole_file.h"
#include "testing/net/local_http_server.h"

namespace qel::bench {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

void Check(bool condition, const std::string& problem) {
  if (!condition) throw std::runtime_error(problem);
}

// The fixed seed 7 makes every call write the same bytes.
void WriteRandomFile(const std::string& path, std::uintmax_t size) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(7);
  std::string block(1 << 20, '\0');
  for (std::uintmax_t left = size; left > 0;) {
    for (std::size_t k = 0; k < block.size(); k += 8) {
      const auto value = random();
      std::copy_n(reinterpret_cast<const char*>(&value), 8, block.data() + k);
    }
    // The final block may be partial: 2.5 MiB is written as 1 MiB, 1 MiB and 0.5 MiB.
    const std::size_t part = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
    out.write(block.data(), static_cast<std::streamsize>(part));
    left -= part;
  }
}

// The deployment's secrets are made first, and the support server's secrets are then derived from
// them.
testing::SupportServerSecrets MadeSecrets(demo::DeploymentValues& deployment) {
  demo::MakeSecrets(deployment);
  return demo::SupportSecretsFor(deployment);
}

// A server on 127.0.0.1 that notes when the first request reaches it.
class FirstRequestServer {
 public:
  using Answer = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit FirstRequestServer(Answer answer) {
    // Every GET path lands here. The mutex guards first_ between the server's handler and
    // FirstRequestOf.
    server_.routes().Get(R"(/.*)", [this, answer](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        // Only the first request stamps the time; later requests leave it unchanged.
        if (first_ == 0) first_ = SteadySeconds();
      }
      answer(request, response);
    });
    server_.Start();
  }

  int port() const { return server_.port(); }
  std::string Url(const std::string& path) const { return server_.Url(path); }

  // Seconds from starting `argv` to its first request here.
  double FirstRequestOf(const std::vector<std::string>& argv, const std::string& output_file) {
    const double start = SteadySeconds();
    processes::ChildProcess child(argv, processes::CleanEnvironment(), output_file);
    // The child runs to its end, or until the wait ends, before first_ is read. Its result is
    // ignored, so a child that fails after making its request still yields a time.
    child.Wait(60000);
    std::lock_guard lock(mutex_);
    Check(first_ > 0, argv[0] + " made no request");
    return first_ - start;
  }

 private:
  std::mutex mutex_;
  double first_ = 0;
  net::LocalHttpServer server_;
};

}  // namespace

// The support server is started before the deployment is pointed at nginx's HTTP port and the
// support server's base URL.
ProgramBench::ProgramBench() : support_(MadeSecrets(deployment_), clock_) {
  support_.Start();
  demo::UseLocalServers(deployment_, nginx_.http_port(), support_.BaseUrl());
}

Workload ProgramBench::OfferBigFile(int size_mib) {
  // A size of 100 MiB shifted by 20 gives 104857600 bytes.
  Workload workload{{"VantrellExpressData.bin"}, "", static_cast<std::uintmax_t>(size_mib) << 20};
  demo::Offer offer;
  offer.files.push_back({workload.files[0], "", "1.0.0.0", {{"EXECUTE", "NEVER"}}});
  demo::PublishAtDefaultLocation(offer, nginx_.root());
  WriteRandomFile(nginx_.root() + demo::kLowerCaseServerFolder + workload.files[0], workload.bytes);
  return workload;
}

Workload ProgramBench::OfferSmallFiles(int count, std::size_t size) {
  // Stale content is written into the installation for each file before the run, so the program
  // must replace files that already exist.
  Workload workload{{}, "stale copy\r\n", static_cast<std::uintmax_t>(count) * size};
  demo::Offer offer;
  // All files share one content; for example, 100 files of 1000 bytes give a workload of 100000
  // bytes.
  const std::string content(size, 'x');
  for (int n = 0; n < count; ++n) {
    const std::string name = "data" + std::to_string(n) + ".txt";
    workload.files.push_back(name);
    offer.files.push_back({name, "", "1.0.0.0", {{"EXECUTE", "NEVER"}}});
    files::WriteTextFile(nginx_.root() + demo::kLowerCaseServerFolder + name, content);
  }
  demo::PublishAtDefaultLocation(offer, nginx_.root());
  return workload;
}

std::string ProgramBench::FileUrl(const std::string& name) const {
  return nginx_.HttpUrl(demo::kLowerCaseServerFolder) + name;
}

std::size_t ProgramBench::ConnectionsSince(std::size_t first_request) const {
  const std::vector<std::string> requests = nginx_.Requests();
  std::set<std::string> connections;
  for (std::size_t i = first_request; i < requests.size(); ++i) {
    // Takes each request line's text up to its first space, and counts the distinct values among
    // the requests since `first_request`. For example, leading fields A, A, B give 2.
    connections.insert(requests[i].substr(0, requests[i].find(' ')));
  }
  return connections.size();
}

Sample ProgramBench::Curl(const Workload& workload) {
  const std::string folder = temp_.File("curl-downloads");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string config = temp_.File("curl-config");
  {
    std::ofstream out(config);
    // One url/output pair per file, so a single curl process fetches the whole workload.
    for (const auto& name : workload.files) {
      out << "url = \"" << FileUrl(name) << "\"\noutput = \"" << folder << "/" << name << "\"\n";
    }
  }
  // The count taken before the run makes ConnectionsSince see only this run's requests.
  const std::size_t requests_before = nginx_.Requests().size();
  const std::string output = temp_.File("curl-output.txt");
  processes::ChildProcess curl({"curl", "-sS", "--fail", "-K", config}, processes::CleanEnvironment(), output);
  PeakMemory peak(curl.pid());
  const processes::ChildResult result = curl.Wait(600000);
  const double peak_mib = peak.Stop();
  std::error_code error;
  // Only the last file is checked, against the per-file size bytes / count.
  Check(result.exit_status == 0 &&
            fs::file_size(folder + "/" + workload.files.back(), error) == workload.bytes / workload.files.size(),
        "curl (exit status " + std::to_string(result.exit_status) +
            ") did not download the files; it wrote: " + files::ReadWholeFile(output));
  // curl only downloads, so its wall time serves as both its run time and its download time.
  Sample sample{result.seconds, result.seconds, peak_mib,
                ConnectionsSince(requests_before)};
  fs::remove_all(folder);
  return sample;
}

Sample ProgramBench::Program(const Workload& workload, const std::string& display) {
  return RunProgram(workload, display, demo::kBuiltProgram, demo::BuiltCompanions(), {});
}

#ifdef QEL_WINDOWS_PROGRAM_PATH
bool ProgramBench::HasWindowsProgram() { return true; }

Sample ProgramBench::WindowsProgram(const Workload& workload) {
  return RunProgram(workload, "", demo::kWindowsProgram, demo::WindowsCompanions(), {demo::kWineRun});
}
#else
bool ProgramBench::HasWindowsProgram() { return false; }

Sample ProgramBench::WindowsProgram(const Workload&) {
  throw std::runtime_error("This benchmark was built without a Windows build beside it");
}
#endif

Sample ProgramBench::RunProgram(const Workload& workload, const std::string& display,
                                const std::string& program_file, const demo::CompanionPrograms& companions,
                                const std::vector<std::string>& launcher) {
  const std::string root = temp_.File("installation");
  fs::remove_all(root);
  demo::DemoInstallation installation(root, deployment_, 42, program_file, companions);
  // An empty display means a non-visual run, set up by writing CONSOLE= into the local INI.
  if (display.empty()) installation.WriteLocalIni({"CONSOLE="});
  if (!workload.stale_content.empty()) {
    for (const auto& name : workload.files) files::WriteTextFile(installation.Updates(name), workload.stale_content);
  }
  auto environment = processes::CleanEnvironment();
  if (!display.empty()) processes::SetVariable(environment, "DISPLAY", display);
  // The alert count taken before the run lets CloseWhenDone notice the report this run sends.
  const auto alerts_before = support_.Alerts().size();
  const std::size_t requests_before = nginx_.Requests().size();
  // The watch is in place before the program starts, so no folder event of this run can be missed.
  DownloadWatch watch(installation.Updates(), workload.files.front(), workload.files.back());
  const std::string output = temp_.File("program-output.txt");
  std::vector<std::string> argv = launcher;
  argv.push_back(installation.Program());
  processes::ChildProcess program(argv, environment, output);
  PeakMemory peak(program.pid());
  // Must run before Wait: a visual run stays open until closed, so Wait would otherwise sit until
  // its timeout.
  if (!display.empty()) CloseWhenDone(program, display, watch, alerts_before);
  const processes::ChildResult result = program.Wait(600000);
  const double peak_mib = peak.Stop();
  std::error_code error;
  const std::string last = installation.Updates(workload.files.back());
  // The run counts only if both folder events were seen and the last file has the per-file size.
  Check(watch.started() > 0 && watch.finished() > 0 &&
            fs::file_size(last, error) == workload.bytes / workload.files.size(),
        std::string("the program (") + (display.empty() ? "non-visual" : "visual") + ", exit status " +
            std::to_string(result.exit_status) + ") did not download the files; it wrote: " +
            files::ReadWholeFile(output));
  // The download time runs from the "Temp" file created for the first file to the last file's
  // arrival.
  const Sample sample{result.seconds, watch.finished() - watch.started(), peak_mib,
                      ConnectionsSince(requests_before)};
  fs::remove_all(root);
  return sample;
}

// A visual run stays open until Close: once the last file is in place and
// the run has reported, press Close (or end the program without xdotool).
void ProgramBench::CloseWhenDone(processes::ChildProcess& program, const std::string& display,
                                 const DownloadWatch& watch, std::size_t alerts_before) {
  // Polls up to 6000 times, 100 ms apart (about ten minutes), until the last file has arrived and
  // a new alert has reached the support server.
  for (int i = 0; i < 6000 && program.Running(); ++i) {
    if (watch.finished() > 0 && support_.Alerts().size() > alerts_before) break;
    std::this_thread::sleep_for(milliseconds(100));
  }
  if (!program.Running()) return;
  if (!processes::FindOnPath("xdotool").empty()) {
    platform::FormModel form(qelVantrellUpdaterDialogForm());
    // The click point is CloseBtn's centre: half its size plus the left and top of it and of each
    // parent. For example, a 80x24 button at 300,400 inside a parent at 10,20 gives 350,432.
    int left = form.Bounds("CloseBtn").width / 2;
    int top = form.Bounds("CloseBtn").height / 2;
    for (std::string name = "CloseBtn"; !name.empty(); name = form.Parent(name)) {
      left += form.Bounds(name).left;
      top += form.Bounds(name).top;
    }
    auto environment = processes::CleanEnvironment();
    processes::SetVariable(environment, "DISPLAY", display);
    // Finds the visible window whose name ends in "Updater", moves the mouse to that point
    // relative to the window, and clicks button 1.
    processes::ChildProcess click({"xdotool", "search", "--onlyvisible", "--name", "Updater$", "mousemove", "--window",
                              "%1", std::to_string(left), std::to_string(top), "click", "1"},
                             environment, temp_.File("xdotool-output.txt"));
    click.Wait(10000);
  }
  // Gives the program up to 100 polls of 100 ms (about 10 s) to exit, then sends SIGTERM.
  for (int i = 0; i < 100 && program.Running(); ++i) std::this_thread::sleep_for(milliseconds(100));
  program.Signal(SIGTERM);
}

double ProgramBench::ProgramStartToFirstRequest() {
  // The server answers only the updater's configuration, built from an empty offer, and returns
  // 404 for every other path.
  const std::string configuration = demo::ServerIniText(demo::Offer{});
  FirstRequestServer server([&](const httplib::Request& request, httplib::Response& response) {
    if (request.path.ends_with("/VantrellExpressUpdater.ini")) {
      response.set_content(configuration, "text/plain");
    } else {
      response.status = 404;
    }
  });
  // A copy of the deployment, so only this run is pointed at the throwaway server while
  // deployment_ keeps nginx.
  demo::DeploymentValues deployment = deployment_;
  deployment.web_server_host = "127.0.0.1:" + std::to_string(server.port());
  const std::string root = temp_.File("first-request");
  fs::remove_all(root);
  demo::DemoInstallation installation(root, deployment, 42);
  installation.WriteLocalIni({"CONSOLE="});
  return server.FirstRequestOf({installation.Program()}, temp_.File("program-output.txt"));
}

double ProgramBench::CurlStartToFirstRequest() {
  FirstRequestServer server(
      [](const httplib::Request&, httplib::Response& response) { response.set_content("x", "text/plain"); });
  // The same measurement for a plain curl fetch, with the body discarded, as the baseline.
  return server.FirstRequestOf({"curl", "-s", "-o", "/dev/null", server.Url("/file")}, "");
}

}  // namespace qel::bench
