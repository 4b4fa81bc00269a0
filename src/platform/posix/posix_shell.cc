#include "platform/posix/posix_shell.h"

#include "platform/posix/command_line.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/error.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_pinned_file.h"

namespace qel::platform {
namespace {

constexpr int kSuccessCode = 42;

int ShellCodeOf(int error) {
  switch (error) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
      return 5;
    case ENOMEM:
    case EAGAIN:
      return 8;
    case ENOEXEC:
      return 11;
    default:
      return 0;
  }
}

ShellResult Failure(const std::string& target, int error) {
  return {ShellCodeOf(error), "Cannot open " + target + ": " + std::strerror(error)};
}

// "scheme:" with a scheme of two or more characters; one letter is a drive.
bool HasUrlScheme(const std::string& target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(target[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = target[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// An ELF file or a "#!" script.
bool IsExecutableFormat(InputFile& file) {
  try {
    const std::string head = file.ReadAt(0, 4);
    return head == "\x7F"
                   "ELF" ||
           head.starts_with("#!");
  } catch (const Exception&) {
    return false;
  }
}

bool IsExecutableFormat(Files& files, const std::string& path) {
  try {
    return IsExecutableFormat(*files.Open(path));
  } catch (const Exception&) {
    return false;
  }
}

// A relative name starting with "-" must not read as an option of the opener.
std::string NotAnOption(const std::string& path) { return path.starts_with('-') ? "./" + path : path; }

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Runs in the grandchild, between fork and exec: only async-signal-safe
// calls. Executes argv[0], or the file open as `image_fd` when that is not
// -1: its close-on-exec mark goes first, so that a script's interpreter
// can still open it by its /proc/self/fd name after the exec.
[[noreturn]] void ExecOrReport(char* const* argv, int image_fd, int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &by_default, nullptr);
  if (image_fd < 0) {
    execv(argv[0], argv);
  } else if (fcntl(image_fd, F_SETFD, 0) == 0) {
    fexecve(image_fd, argv, environ);
  }
  const int error = errno;
  (void)!write(report_fd, &error, sizeof error);
  _exit(127);
}

// Starts the program with its arguments through an intermediate process
// that exits at once, so the program is no child of ours: the file open as
// `image_fd`, or argv[0] when that is -1. The exec's outcome comes back
// through a pipe that the exec closes. Returns 0 or an errno.
int StartDetached(const std::vector<std::string>& arguments, int image_fd) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  UniqueFd report_read(fds[0]);
  UniqueFd report_write(fds[1]);

  const pid_t middle = ::fork();
  if (middle < 0) return errno;
  if (middle == 0) {
    ::setsid();
    const pid_t program = ::fork();
    if (program == 0) ExecOrReport(argv.data(), image_fd, report_write.Get());
    const int error = program < 0 ? errno : 0;
    if (error != 0) (void)!::write(report_write.Get(), &error, sizeof error);
    ::_exit(0);
  }
  report_write.Reset();
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got = 0;
  while ((got = ::read(report_read.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

ShellResult StartOrFail(const std::string& target, const std::vector<std::string>& arguments, int image_fd = -1) {
  const int error = StartDetached(arguments, image_fd);
  if (error != 0) return Failure(target, error);
  return {kSuccessCode, ""};
}

ShellResult OpenWithDesktop(const std::string& target) {
  const std::string opener = FindOnPath("xdg-open");
  if (opener.empty()) return {31, "No application is available to open " + target + ": xdg-open was not found"};
  return StartOrFail(target, {opener, target});
}

}  // namespace

ShellResult PosixShell::Open(const std::string& target, const std::string& parameters) {
  if (HasUrlScheme(target)) return OpenWithDesktop(target);
  const std::string path = NotAnOption(files_.ResolvePath(target));
  if (files_.FileExists(path) && IsExecutableFormat(files_, path)) {
    try {
      files_.MakeExecutable(path);
    } catch (const Exception& error) {
      return {5, error.Message()};
    }
    std::vector<std::string> arguments{path.find('/') == std::string::npos ? "./" + path : path};
    for (std::string& argument : SplitCommandLine(parameters)) arguments.push_back(std::move(argument));
    return StartOrFail(target, arguments);
  }
  if (!files_.FileExists(path) && !files_.DirectoryExists(path)) return Failure(target, ENOENT);
  return OpenWithDesktop(path);
}

ShellResult PosixShell::OpenPinned(PinnedFile& image, const std::string& parameters) {
  const std::string path = NotAnOption(image.Path());
  if (!IsExecutableFormat(image)) return OpenWithDesktop(path);
  PosixPinnedFile* const pinned = AsPosixPinnedFile(image);
  if (pinned == nullptr) return Failure(path, EBADF);
  if (const int error = pinned->GrantExecute()) {
    return {5, "Cannot make executable " + path + ": " + std::strerror(error)};
  }
  std::vector<std::string> arguments{path};
  for (std::string& argument : SplitCommandLine(parameters)) arguments.push_back(std::move(argument));
  return StartOrFail(path, arguments, pinned->Fd());
}

}  // namespace qel::platform
