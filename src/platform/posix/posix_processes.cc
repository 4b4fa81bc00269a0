#include "platform/posix/posix_processes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/posix/command_line.h"
#include "platform/posix/posix_pinned_file.h"
#include "platform/posix/system_error.h"

namespace qel::platform {
namespace {

constexpr int kTerminateGraceMs = 500;
constexpr auto kPollStep = std::chrono::milliseconds{1};

// Gives a regular file its owner's execute bit. A failure is left for the
// start to report.
void GrantOwnerExecute(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if ((info.st_mode & S_IXUSR) == 0) ::chmod(path.c_str(), (info.st_mode & 07777) | S_IXUSR);
}

class SpawnAttributes {
 public:
  SpawnAttributes() {
    ::posix_spawnattr_init(&attributes_);
    sigset_t signals;
    sigemptyset(&signals);
    ::posix_spawnattr_setsigmask(&attributes_, &signals);
    for (int signal : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD}) {
      sigaddset(&signals, signal);
    }
    ::posix_spawnattr_setsigdefault(&attributes_, &signals);
    // A group of its own, so that a time-out ends what the child started too.
    ::posix_spawnattr_setpgroup(&attributes_, 0);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// This program's environment with `variable` set to `value`, in the form
// that posix_spawn takes; the strings live in `storage`.
std::vector<char*> EnvironmentWith(const std::string& variable, const std::string& value,
                                   std::vector<std::string>& storage) {
  const std::string prefix = variable + "=";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with(prefix)) storage.emplace_back(*entry);
  }
  storage.push_back(prefix + value);
  std::vector<char*> result;
  for (std::string& text : storage) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

class SpawnFileActions {
 public:
  SpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;

  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Starts `file` (looked up in PATH when `search_path`) with `arguments`, a
// fresh exit-code file and the attributes every child gets.
std::unique_ptr<ChildProcess> Spawn(const std::string& file, bool search_path, std::vector<std::string>& arguments,
                                    const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  auto exit_code_file = std::make_unique<ExitCodeFile>();
  std::vector<std::string> environment_storage;
  const std::vector<char*> environment =
      EnvironmentWith(kExitCodeFileVariable, exit_code_file->path(), environment_storage);
  const SpawnAttributes attributes;
  pid_t pid = 0;
  const int result =
      search_path ? ::posix_spawnp(&pid, file.c_str(), actions, attributes.get(), argv.data(), environment.data())
                  : ::posix_spawn(&pid, file.c_str(), actions, attributes.get(), argv.data(), environment.data());
  if (result != 0) throw SystemError(result);
  return std::make_unique<PosixChildProcess>(pid, std::move(exit_code_file));
}

std::int32_t ExitCodeOf(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

PosixChildProcess::~PosixChildProcess() {
  if (!Reap(false)) Terminate();
}

bool PosixChildProcess::Reap(bool block) {
  if (exit_code_) return true;
  int status = 0;
  pid_t result = 0;
  do {
    result = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (result == -1 && errno == EINTR);
  if (result == pid_) {
    Collect(status);
  } else if (result == -1) {
    // Someone else collected the child (SIGCHLD ignored): it has ended, but
    // its status is lost.
    exit_code_ = -1;
    exit_code_file_.reset();
  }
  return exit_code_.has_value();
}

void PosixChildProcess::Collect(int status) {
  std::optional<std::int32_t> reported;
  if (exit_code_file_ && WIFEXITED(status) && !terminated_) reported = exit_code_file_->Read();
  exit_code_ = reported ? *reported : ExitCodeOf(status);
  exit_code_file_.reset();
}

bool PosixChildProcess::WaitForExit(int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds{milliseconds};
  while (!Reap(false)) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kPollStep, deadline - now));
  }
  return true;
}

std::optional<std::int32_t> PosixChildProcess::ExitCode() {
  Reap(false);
  return exit_code_;
}

void PosixChildProcess::Terminate() {
  if (Reap(false)) return;
  terminated_ = true;
  ::kill(-pid_, SIGTERM);
  WaitForExit(kTerminateGraceMs);
  // Whatever the child started and left behind goes with it.
  ::kill(-pid_, SIGKILL);
  Reap(true);
}

std::unique_ptr<ChildProcess> PosixProcesses::Start(const std::string& command_line) {
  std::vector<std::string> arguments = SplitCommandLine(command_line);
  if (arguments.empty() || arguments.front().empty()) throw SystemError(ENOENT);
  const std::string program = arguments.front();
  const bool is_path = program.find('/') != std::string::npos;
  if (is_path) GrantOwnerExecute(program);
  return Spawn(program, !is_path, arguments, nullptr);
}

std::unique_ptr<ChildProcess> PosixProcesses::StartPinned(PinnedFile& image, const std::string& command_line) {
  PosixPinnedFile* const pinned = AsPosixPinnedFile(image);
  if (pinned == nullptr) throw SystemError(EBADF);
  std::vector<std::string> arguments = SplitCommandLine(command_line);
  if (arguments.empty()) arguments.push_back(image.Path());
  // A failure is left for the start to report.
  pinned->GrantExecute();
  // The descriptor is closed on exec; dup2 onto itself clears that in the
  // child only, so that the exec finds it, and so does a script's
  // interpreter afterwards.
  SpawnFileActions actions;
  if (const int error = ::posix_spawn_file_actions_adddup2(actions.get(), pinned->Fd(), pinned->Fd())) {
    throw SystemError(error);
  }
  return Spawn(pinned->ProcName(), false, arguments, actions.get());
}

void PosixProcesses::Sleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds{milliseconds});
}

}  // namespace qel::platform
