/*
 * Runs a test program as a child with posix_spawnp and an explicit environment, waits for it with
 * an optional time limit and records how it ended. Reap is the only place the child is collected:
 * it fills ChildResult from wait4 and sets reaped_, which Running, Signal and the destructor check
 * before touching the pid. Wait loops on Running and sleeps through SleepUntilEnded, and End
 * escalates from SIGTERM to SIGKILL.
 */
#include "testing/processes/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qel::processes {
namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  // The pointers point into the strings themselves, so `texts` must outlive the returned vector;
  // the trailing null ends the argv or envp array.
  for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Owns the spawn attributes and file actions for one posix_spawn call.
class SpawnSetup {
 public:
  explicit SpawnSetup(const std::string& output_file) {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // An ignored signal disposition would survive exec, so SIGINT, SIGTERM and SIGPIPE are reset
    // to their defaults; this matters when the test process itself ignores SIGPIPE.
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (!output_file.empty()) {
      posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, output_file.c_str(),
                                       O_WRONLY | O_CREAT | O_APPEND, 0644);
      posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
    }
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

// Sleeps until the child `pid` may have ended or `timeout_ms` passed
// (negative: no limit). A pidfd wakes us at once; without one we poll.
void SleepUntilEnded(pid_t pid, int timeout_ms) {
  // A pidfd polls readable once the child exits; when pidfd_open fails, the short sleep below is
  // used instead.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd entry{pidfd, POLLIN, 0};
    while (poll(&entry, 1, timeout_ms) < 0 && errno == EINTR) {
    }
    close(pidfd);
    return;
  }
  // With 3 ms left the step is 3 ms, and with no limit it is 5 ms; Wait's loop then checks the
  // child again.
  const int step = timeout_ms < 0 ? 5 : std::min(timeout_ms, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(step));
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::string& output_file) {
  if (argv.empty()) throw std::runtime_error("No program to run");
  SpawnSetup setup(output_file);
  auto args = Pointers(argv);
  auto env = Pointers(environment);
  // Taken just before the spawn, so `seconds` covers the child's whole life, including its start.
  started_ = Now();
  const int error = posix_spawnp(&pid_, argv[0].c_str(), setup.actions(), setup.attributes(), args.data(), env.data());
  if (error != 0) throw std::runtime_error("Cannot start " + argv[0] + ": " + std::strerror(error));
}

ChildProcess::~ChildProcess() {
  if (!reaped_) End();
}

bool ChildProcess::Reap(int options) {
  int status = 0;
  rusage usage{};
  const pid_t done = wait4(pid_, &status, options, &usage);
  if (done != pid_) return false;
  reaped_ = true;
  result_.seconds = Now() - started_;
  result_.peak_rss_kib = usage.ru_maxrss;
  // A normal exit keeps its code, and a death by signal maps to 128 + the signal number, e.g.
  // SIGKILL (9) gives 137.
  result_.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool ChildProcess::Running() { return !reaped_ && !Reap(WNOHANG); }

ChildResult ChildProcess::Wait(int timeout_ms) {
  // E.g. a timeout of 1500 ms sets the deadline 1.5 s ahead, and `left` then counts down from
  // 1500; with no limit the deadline is unused.
  const double deadline = timeout_ms < 0 ? 0 : Now() + timeout_ms / 1000.0;
  while (Running()) {
    const int left = timeout_ms < 0 ? -1 : static_cast<int>((deadline - Now()) * 1000);
    if (timeout_ms >= 0 && left <= 0) {
      // End reaps the child, which fills exit_status and seconds; timed_out is then added on top.
      End();
      result_.timed_out = true;
      break;
    }
    SleepUntilEnded(pid_, left);
  }
  return result_;
}

void ChildProcess::Signal(int signal_number) {
  if (!reaped_) kill(pid_, signal_number);
}

void ChildProcess::End() {
  kill(pid_, SIGTERM);
  // 100 tries 10 ms apart give about a second of grace before SIGKILL and a blocking reap.
  for (int i = 0; i < 100; ++i) {
    if (Reap(WNOHANG)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  Reap(0);
}

std::vector<std::string> CleanEnvironment() {
  static const char* const kDropped[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                         "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY",
                                         "DISPLAY",    "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name is everything before the first '='; an entry with no '=' is compared whole.
    const std::string name = text.substr(0, text.find('='));
    bool dropped = false;
    for (const char* drop : kDropped) dropped = dropped || name == drop;
    if (!dropped) environment.push_back(text);
  }
  return environment;
}

void SetVariable(std::vector<std::string>& environment, const std::string& name, const std::string& value) {
  const std::string prefix = name + "=";
  // The prefix includes '=', so setting PATH removes "PATH=..." but not "PATHEXT=..."; the new
  // value goes at the end.
  std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(prefix); });
  environment.push_back(prefix + value);
}

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty PATH element stands for the current directory, as in "/bin::/usr/bin"; the first
    // executable match wins.
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

}  // namespace qel::processes
