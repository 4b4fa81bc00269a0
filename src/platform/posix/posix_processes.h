#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/posix/exit_code_file.h"
#include "platform/processes.h"

namespace qel::platform {

// A child started by PosixProcesses. When the child ended on its own (not
// by a signal, not by Terminate) and left a decimal integer in its exit-code
// file, that integer is its exit code; otherwise (also when anything but a
// regular file is found there: see ExitCodeFile::Read) the code is the 8-bit
// exit status, or 128 + the signal number when a signal ended it. The exit-code
// file is removed once the child has been reaped. Destruction ends a child
// that still runs and reaps it.
class PosixChildProcess final : public ChildProcess {
 public:
  PosixChildProcess(pid_t pid, std::unique_ptr<ExitCodeFile> exit_code_file)
      : pid_(pid), exit_code_file_(std::move(exit_code_file)) {}
  ~PosixChildProcess() override;

  bool WaitForExit(int milliseconds) override;
  std::optional<std::int32_t> ExitCode() override;
  // SIGTERM to the child's process group, up to half a second's grace,
  // then SIGKILL to the group, so that the programs the child started end
  // too; returns once the child is reaped.
  void Terminate() override;

  pid_t pid() const { return pid_; }

 private:
  // Collects the child's status without blocking, or blocking when `block`;
  // true once it has been collected.
  bool Reap(bool block);

  void Collect(int status);

  pid_t pid_;
  std::unique_ptr<ExitCodeFile> exit_code_file_;
  bool terminated_ = false;
  std::optional<std::int32_t> exit_code_;
};

// Starts programs with posix_spawn. The command line is split by
// SplitCommandLine; a program given with a "/" in its name is that file
// (which first gets its owner's execute bit, as files arrive from the update
// server without it); a bare name is looked up in PATH only, never in the
// current folder. The child inherits the environment, the current folder and
// the open descriptors, with the signal mask cleared and the signals that
// the parent may ignore set back to their default, in a process group of its
// own. Every child is waited for
// by the process runner, so each gets a fresh exit-code file named in
// QEL_EXIT_CODE_FILE (replacing a value this program inherited).
class PosixProcesses final : public Processes {
 public:
  PosixProcesses() = default;

  // Raises qel::Exception "<errno>: <description>" when the program cannot
  // be started (missing, not executable, not a program, empty command line,
  // no exit-code file can be made).
  std::unique_ptr<ChildProcess> Start(const std::string& command_line) override;
  // As Start, but the program is the file that `image` (a PosixPinnedFile)
  // holds, executed through its descriptor (posix_pinned_file.h); the first
  // argument of `command_line` (the pinned path when the line is empty) only
  // names it to itself. The file gets the execute right first. The started
  // program keeps the descriptor open. Another implementation's pinned file
  // raises "9: Bad file descriptor".
  std::unique_ptr<ChildProcess> StartPinned(PinnedFile& image, const std::string& command_line) override;
  void Sleep(int milliseconds) override;
};

}  // namespace qel::platform
